// The LV2 UI test's own host: one plug-in on lilv and its X11 UI through
// suil, embedded in a top-level window of the host's (ui:parent) on
// $DISPLAY, until SIGTERM. The plug-in runs a block of a test signal every
// 10 ms, its control outputs go to the UI as port events and the UI's writes
// into the port buffers the plug-in reads; after each write the control
// inputs as the plug-in reads them go to PORTS_FILE, one "symbol value" a
// line, through a temporary file beside it so that a reader finds it whole.
// Usage: lv2_ui_host LV2_DIR PLUGIN_URI PORTS_FILE
#include <X11/Xlib.h>
#include <lilv/lilv.h>
#include <lv2/ui/ui.h>
#include <suil/suil.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <time.h>

#include "lv2host.h"

namespace {

volatile std::sig_atomic_t stopping = 0;
void stop(int) { stopping = 1; }

constexpr double sampleRate = 48000;
constexpr uint32_t blockFrames = 480;

struct Host {
    Lv2Instance* instance = nullptr;
    std::vector<std::string> symbols;  // by port index
    std::vector<bool> controlInput, controlOutput;
    std::string portsPath;
    bool written = true;  // the ports file is due
};

void uiWrite(SuilController controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
{
    auto& host = *static_cast<Host*>(controller);
    if (protocol != 0 || size != sizeof(float) || port >= host.symbols.size() || !host.controlInput[port])
        return;
    float value;
    std::memcpy(&value, buffer, sizeof value);
    host.instance->set(host.symbols[port].c_str(), value);
    host.written = true;
}

uint32_t uiPortIndex(SuilController controller, const char* symbol)
{
    const auto& host = *static_cast<const Host*>(controller);
    for (uint32_t p = 0; p < host.symbols.size(); ++p)
        if (host.symbols[p] == symbol)
            return p;
    return LV2UI_INVALID_PORT_INDEX;
}

bool writePorts(const Host& host)
{
    const std::string temporary = host.portsPath + ".tmp";
    FILE* out = std::fopen(temporary.c_str(), "w");
    if (!out)
        return false;
    for (uint32_t p = 0; p < host.symbols.size(); ++p)
        if (host.controlInput[p])
            std::fprintf(out, "%s %g\n", host.symbols[p].c_str(), host.instance->value(host.symbols[p].c_str()));
    return std::fclose(out) == 0 && std::rename(temporary.c_str(), host.portsPath.c_str()) == 0;
}

// The plug-in's first UI that suil can show in an X11 window: the UI, its type.
const LilvUI* x11Ui(const LilvWorld* world, const LilvPlugin* plugin, const LilvNode** type)
{
    LilvNode* x11 = lilv_new_uri(const_cast<LilvWorld*>(world), LV2_UI__X11UI);
    const LilvUI* found = nullptr;
    LilvUIs* uis = lilv_plugin_get_uis(plugin);
    LILV_FOREACH (uis, i, uis) {
        const LilvUI* ui = lilv_uis_get(uis, i);
        if (lilv_ui_is_supported(ui, suil_ui_supported, x11, type)) {
            found = ui;
            break;
        }
    }
    lilv_node_free(x11);
    // The UIs stay with the plug-in's data in the world; the collection is ours.
    if (!found)
        lilv_uis_free(uis);
    return found;
}

int fail(const char* what)
{
    std::fprintf(stderr, "lv2_ui_host: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return fail("usage: lv2_ui_host LV2_DIR PLUGIN_URI PORTS_FILE");
    std::signal(SIGTERM, stop);
    std::signal(SIGINT, stop);
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return fail("cannot open the display");

    Lv2World world(argv[1]);
    const LilvPlugin* plugin = world.plugin(argv[2]);
    if (!plugin)
        return fail("no such plug-in in LV2_DIR");
    Lv2Instance instance(world, argv[2], sampleRate);
    if (!instance.made())
        return fail("the plug-in did not instantiate");

    Host host;
    host.instance = &instance;
    host.portsPath = argv[3];
    LilvNode* input = lilv_new_uri(world.world(), LV2_CORE__InputPort);
    LilvNode* control = lilv_new_uri(world.world(), LV2_CORE__ControlPort);
    for (uint32_t p = 0; p < lilv_plugin_get_num_ports(plugin); ++p) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
        const bool isControl = lilv_port_is_a(plugin, port, control);
        const bool isInput = lilv_port_is_a(plugin, port, input);
        host.symbols.push_back(lilv_node_as_string(lilv_port_get_symbol(plugin, port)));
        host.controlInput.push_back(isControl && isInput);
        host.controlOutput.push_back(isControl && !isInput);
    }
    lilv_node_free(input);
    lilv_node_free(control);

    const LilvNode* uiType = nullptr;
    const LilvUI* ui = x11Ui(world.world(), plugin, &uiType);
    if (!ui)
        return fail("the plug-in has no X11 UI");
    char* uiBundle = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_bundle_uri(ui)), nullptr);
    char* uiBinary = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);

    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 640, 480, 0, 0,
                                              WhitePixel(display, screen));
    XStoreName(display, window, "fxsuite-ui-host");
    XMapRaised(display, window);
    XSync(display, False);

    std::vector<const LV2_Feature*> features;
    for (const LV2_Feature* const* f = world.features(); *f; ++f)
        features.push_back(*f);
    const LV2_Feature parent = {LV2_UI__parent, reinterpret_cast<void*>(static_cast<uintptr_t>(window))};
    const LV2_Feature idle = {LV2_UI__idleInterface, nullptr};
    features.push_back(&parent);
    features.push_back(&idle);
    features.push_back(nullptr);

    SuilHost* suilHost = suil_host_new(uiWrite, uiPortIndex, nullptr, nullptr);
    SuilInstance* uiInstance =
        suil_instance_new(suilHost, &host, LV2_UI__X11UI, argv[2], lilv_node_as_uri(lilv_ui_get_uri(ui)),
                          lilv_node_as_uri(uiType), uiBundle, uiBinary, features.data());
    lilv_free(uiBundle);
    lilv_free(uiBinary);
    if (!uiInstance)
        return fail("the UI did not instantiate");
    const auto* idleInterface = static_cast<const LV2UI_Idle_Interface*>(
        suil_instance_extension_data(uiInstance, LV2_UI__idleInterface));

    // As hosts do: the UI first learns every control's value.
    for (uint32_t p = 0; p < host.symbols.size(); ++p)
        if (host.controlInput[p]) {
            const float value = instance.value(host.symbols[p].c_str());
            suil_instance_port_event(uiInstance, p, sizeof value, 0, &value);
        }

    const Stereo signal = testSignal(static_cast<uint32_t>(sampleRate), 1);
    Stereo out{std::vector<float>(signal.frames()), std::vector<float>(signal.frames())};
    instance.activate();
    uint32_t first = 0;
    while (!stopping) {
        instance.run(signal, out, first, blockFrames);
        first = (first + blockFrames) % (signal.frames() - signal.frames() % blockFrames);
        for (uint32_t p = 0; p < host.symbols.size(); ++p)
            if (host.controlOutput[p]) {
                const float value = instance.value(host.symbols[p].c_str());
                suil_instance_port_event(uiInstance, p, sizeof value, 0, &value);
            }
        if (idleInterface && idleInterface->idle(suil_instance_get_handle(uiInstance)) != 0)
            break;
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
        }
        if (host.written && writePorts(host))
            host.written = false;
        const timespec tick = {0, 10 * 1000 * 1000};
        nanosleep(&tick, nullptr);
    }
    instance.deactivate();
    suil_instance_free(uiInstance);
    suil_host_free(suilHost);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return 0;
}
