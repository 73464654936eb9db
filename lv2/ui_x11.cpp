// The effect's setup window as an LV2 UI (ui:X11UI): an Xlib window inside
// the host's (ui:parent), painted with cairo from the control table at the
// setup window's client size, driven by the host's idle calls
// (ui:idleInterface). Every edit goes to the plug-in through its port; the
// host's port events (automation, presets) move the controls.
//
// For tests: FXSUITE_UI_CONTROLS=FILE makes the UI write its control list
// (ui_controls.h) to FILE each time it has drawn a change, and
// FXSUITE_UI_PICTURE=FILE.png what it drew, each through a temporary file
// beside it, so that a reader finds a whole file.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo/cairo-xlib.h>
#include <lv2/ui/ui.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <time.h>

#include "effecthooks.h"
#include "effectidentity.h"
#include "lv2effect.h"
#include "ui_face.h"
#include "windowlook.h"

namespace {

// One open window. It has its own connection to the X server, so idle can take every event waiting
// there without taking the host's.
struct Ui {
    Display* display = nullptr;
    Window window = 0;
    cairo_surface_t* surface = nullptr;
    int width = 0, height = 0;
    // Set by the first Expose and never cleared: nothing is painted before the window can show it.
    bool exposed = false;
    // False when the window needs painting although the face has not changed, as after it was
    // covered.
    bool drawn = false;
    UiFace* face = nullptr;
    LV2UI_Write_Function write = nullptr;
    LV2UI_Controller controller = nullptr;
    std::string listPath;
    std::string picturePath;
};

// The face's way out to the host: the void pointer is the Ui handed over in instantiate. Protocol
// 0 is LV2's plain float port value, which must be sizeof(float) bytes long.
void writePort(void* host, uint32_t port, float value)
{
    auto& ui = *static_cast<Ui*>(host);
    if (ui.write)
        ui.write(ui.controller, port, sizeof value, 0, &value);
}

void writeControlList(const Ui& ui)
{
    if (ui.listPath.empty())
        return;
    const std::string temporary = ui.listPath + ".tmp";
    FILE* out = std::fopen(temporary.c_str(), "w");
    if (!out)
        return;
    uiFaceWriteControlList(*ui.face, out);
    // fclose writes out what is still buffered, so its result decides: when that fails, the
    // earlier list stays in place.
    if (std::fclose(out) == 0)
        std::rename(temporary.c_str(), ui.listPath.c_str());
}

// Draws the face a second time, into an image of the window's size, so the picture doesn't depend
// on what covers the window on screen.
void writePicture(const Ui& ui)
{
    if (ui.picturePath.empty())
        return;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, ui.width, ui.height);
    cairo_t* cr = cairo_create(image);
    uiFaceDraw(*ui.face, cr, ui.width, ui.height);
    cairo_destroy(cr);
    const std::string temporary = ui.picturePath + ".tmp";
    if (cairo_surface_write_to_png(image, temporary.c_str()) == CAIRO_STATUS_SUCCESS)
        std::rename(temporary.c_str(), ui.picturePath.c_str());
    cairo_surface_destroy(image);
}

// The window comes first, then the files. The picture is put in place before the list, so whoever
// waits for a new list finds the picture of the same state already there.
void draw(Ui& ui)
{
    cairo_t* cr = cairo_create(ui.surface);
    uiFaceDraw(*ui.face, cr, ui.width, ui.height);
    cairo_destroy(cr);
    // cairo's pending drawing must reach Xlib before XFlush sends Xlib's buffer to the server. The
    // other way round, the last of it could wait in the buffer.
    cairo_surface_flush(ui.surface);
    XFlush(ui.display);
    ui.drawn = true;
    writePicture(ui);
    writeControlList(ui);
}

// Shift+Tab arrives as ISO_Left_Tab under many keyboard layouts and as Tab with the shift state
// under others, so both give backTab.
UiKey keyOf(KeySym sym, unsigned state)
{
    switch (sym) {
    case XK_Tab:
        return state & ShiftMask ? UiKey::backTab : UiKey::tab;
    case XK_ISO_Left_Tab:
        return UiKey::backTab;
    case XK_Return:
    case XK_KP_Enter:
        return UiKey::enter;
    case XK_BackSpace:
        return UiKey::backspace;
    case XK_Left:
        return UiKey::left;
    case XK_Right:
        return UiKey::right;
    case XK_Up:
        return UiKey::up;
    case XK_Down:
        return UiKey::down;
    case XK_Page_Up:
        return UiKey::pageUp;
    case XK_Page_Down:
        return UiKey::pageDown;
    case XK_Home:
        return UiKey::home;
    case XK_End:
        return UiKey::end;
    case XK_space:
        return UiKey::space;
    default:
        return UiKey::other;
    }
}

void handle(Ui& ui, XEvent& event)
{
    switch (event.type) {
    case Expose:
        // The count is how many Expose events of the same series still follow. Only the last one
        // asks for a repaint, which covers the whole window.
        if (event.xexpose.count == 0) {
            ui.exposed = true;
            ui.drawn = false;
        }
        break;
    case ButtonPress:
        if (event.xbutton.button == Button1) {
            // A window inside the host's gets no keyboard focus from the window manager, so a
            // click takes it; without it no KeyPress would come. When this window goes, focus
            // reverts to its parent.
            XSetInputFocus(ui.display, ui.window, RevertToParent, event.xbutton.time);
            uiFacePress(*ui.face, event.xbutton.x, event.xbutton.y);
        } else if (event.xbutton.button == Button4 || event.xbutton.button == Button5) {
            // X reports the wheel as buttons: 4 is a notch up, 5 a notch down.
            uiFaceWheel(*ui.face, event.xbutton.x, event.xbutton.y, event.xbutton.button == Button4 ? 1 : -1);
        }
        break;
    case ButtonRelease:
        if (event.xbutton.button == Button1)
            uiFaceRelease(*ui.face);
        break;
    case MotionNotify:
        // Motion is reported with no button held too; only moves with the left button down are
        // drags.
        if (event.xmotion.state & Button1Mask)
            uiFaceDrag(*ui.face, event.xmotion.x, event.xmotion.y);
        break;
    case KeyPress: {
        char typed[8] = "";
        KeySym sym = NoSymbol;
        // XLookupString doesn't terminate the text, so one byte is kept back for the zero.
        const int length = XLookupString(&event.xkey, typed, sizeof typed - 1, &sym, nullptr);
        typed[length > 0 ? length : 0] = '\0';
        const UiKey key = keyOf(sym, event.xkey.state);
        // One ASCII character from space to tilde. Ctrl+A gives the byte 1 and is left out, as are
        // Latin-1 letters from 0x80 up.
        const bool printable = length == 1 && typed[0] >= 0x20 && typed[0] < 0x7F;
        // The face gets either a named key or typed text: space goes as UiKey::space with null
        // text, the digit 5 as UiKey::other with "5".
        uiFaceKey(*ui.face, key, key == UiKey::other && printable ? typed : nullptr);
        break;
    }
    default:
        break;
    }
}

// Takes all waiting events first and paints at most once after them, so a fast drag with twenty
// motion events costs one drawing. Returning 0 tells the host that the UI is still open.
int idle(LV2UI_Handle handle)
{
    auto& ui = *static_cast<Ui*>(handle);
    while (XPending(ui.display)) {
        XEvent event;
        XNextEvent(ui.display, &event);
        ::handle(ui, event);
    }
    timespec now{};
    // The monotonic clock doesn't jump when the system's time is set.
    clock_gettime(CLOCK_MONOTONIC, &now);
    uiFaceTick(*ui.face, double(now.tv_sec) + now.tv_nsec * 1e-9);
    if (ui.exposed && (!ui.drawn || uiFaceChanged(*ui.face)))
        draw(ui);
    return 0;
}

const LV2UI_Idle_Interface idleInterface = {idle};

// Looks through the host's null-terminated feature list; null when the list or the feature is
// absent.
const void* featureData(const LV2_Feature* const* features, const char* uri)
{
    for (int i = 0; features && features[i]; ++i)
        if (std::strcmp(features[i]->URI, uri) == 0)
            return features[i]->data;
    return nullptr;
}

// Takes things down in reverse: the cairo surface draws on the window, and the window belongs to
// the connection, so each goes before what it rests on. The Ui goes last, since the face's ports
// point to it.
void cleanup(LV2UI_Handle handle)
{
    auto* ui = static_cast<Ui*>(handle);
    if (ui->surface)
        cairo_surface_destroy(ui->surface);
    uiFaceDestroy(ui->face);
    if (ui->window)
        XDestroyWindow(ui->display, ui->window);
    if (ui->display)
        XCloseDisplay(ui->display);
    delete ui;
}

// Opens the connection, makes the face, then the window and its surface, and hands the window's id
// to the host as the widget. Nothing is painted here: that waits for the first Expose, seen in
// idle. A failure on the way releases what was made so far and returns null.
LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char*, const char* bundlePath, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    auto* ui = new (std::nothrow) Ui;
    if (!ui)
        return nullptr;
    ui->write = write;
    ui->controller = controller;
    if (const char* path = std::getenv("FXSUITE_UI_CONTROLS"))
        ui->listPath = path;
    if (const char* path = std::getenv("FXSUITE_UI_PICTURE"))
        ui->picturePath = path;
    ui->display = XOpenDisplay(nullptr);
    if (!ui->display) {
        delete ui;
        return nullptr;
    }
    // The face keeps this Ui as its port host, so the Ui must outlive it.
    ui->face = uiFaceCreate(bundlePath, UiPorts{.write = writePort, .host = ui});
    if (!ui->face) {
        XCloseDisplay(ui->display);
        delete ui;
        return nullptr;
    }
    // The setup window's client area: its outer size less the system's frame,
    // or the least client area the window asks for.
    ui->width = effectWindowLook.width - 2 * windowFrameBorder;
    ui->height = effectWindowLook.height - windowCaptionHeight - windowFrameBorder;
    if (ui->width < effectWindowLook.clientWidth)
        ui->width = effectWindowLook.clientWidth;
    if (ui->height < effectWindowLook.clientHeight)
        ui->height = effectWindowLook.clientHeight;
    // The feature's data is the parent's window id itself, not a pointer to one. Without it the
    // window opens on the root window, as a top-level one.
    const auto parent = reinterpret_cast<uintptr_t>(featureData(features, LV2_UI__parent));
    const int screen = DefaultScreen(ui->display);
    const Window into = parent ? static_cast<Window>(parent) : RootWindow(ui->display, screen);
    ui->window = XCreateSimpleWindow(ui->display, into, 0, 0, ui->width, ui->height, 0, 0,
                                     WhitePixel(ui->display, screen));
    XStoreName(ui->display, ui->window, effectHooks.identity->lv2Bundle);
    XSelectInput(ui->display, ui->window,
                 ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                     StructureNotifyMask);
    XSizeHints hints{};
    // Equal least and greatest sizes fix the window's size; the cairo surface is made for that
    // size and isn't resized later.
    hints.flags = PMinSize | PMaxSize;
    hints.min_width = hints.max_width = ui->width;
    hints.min_height = hints.max_height = ui->height;
    XSetWMNormalHints(ui->display, ui->window, &hints);
    ui->surface = cairo_xlib_surface_create(ui->display, ui->window, DefaultVisual(ui->display, screen), ui->width,
                                            ui->height);
    XMapRaised(ui->display, ui->window);
    XFlush(ui->display);
    if (const auto* resize = static_cast<const LV2UI_Resize*>(featureData(features, LV2_UI__resize)))
        resize->ui_resize(resize->handle, ui->width, ui->height);
    *widget = reinterpret_cast<LV2UI_Widget>(static_cast<uintptr_t>(ui->window));
    return ui;
}

// Takes plain float values only, which is format 0, and drops the rest. The value is copied out
// because the buffer is untyped bytes. The control moves on screen at the next idle call.
void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    if (format != 0 || size != sizeof(float))
        return;
    float value;
    std::memcpy(&value, buffer, sizeof value);
    uiFacePortEvent(*static_cast<Ui*>(handle)->face, port, value);
}

const void* extensionData(const char* uri)
{
    return std::strcmp(uri, LV2_UI__idleInterface) == 0 ? &idleInterface : nullptr;
}

std::string uiUri() { return std::string(effectHooks.identity->lv2Uri) + "#ui"; }

}  // namespace

// Hosts look this function up by name, hence the C linkage and visibility, and count the index up
// until they get null. The descriptor points into uri's text, so both are static and uri is built
// first.
extern "C" __attribute__((visibility("default"))) const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    static const std::string uri = uiUri();
    static const LV2UI_Descriptor descriptor = {uri.c_str(), instantiate, cleanup, portEvent, extensionData};
    return index == 0 ? &descriptor : nullptr;
}
