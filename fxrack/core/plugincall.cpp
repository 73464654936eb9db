/*
 * Puts a trampoline in place of each function pointer in a plug-in's export table, so that calls
 * through the table pass through callThrough(). That function notes which export the thread is in,
 * calls the original, and reports a changed stack pointer or, when watched, floating-point state.
 * routeCalls() must run before the calls to be tracked, and releaseCalls() after the last one.
 * Other threads read the per-thread slots to see what is running, and barCall() makes later calls
 * to an export be refused.
 */
#include "core/plugincall.h"

#include <array>
#include <cstring>
#include <exception>
#include <type_traits>
#include <utility>

#include "core/hostlib.h"

// Calls `function` with `count` 32-bit arguments pushed right to left, as
// __stdcall wants them; `*stackLeft` is what the callee left of the stack
// (0 for __stdcall, -4 per argument for __cdecl). The stack pointer is put
// back from a callee-saved register, so a wrong convention costs nothing.
extern "C" uint32_t fxCallStdcall(const void* function, uint32_t count, const uint32_t* args, int32_t* stackLeft);
// Arguments are pushed from the last index down, so the first ends on top. %esi holds the stack
// pointer from before the pushes and survives the call, which gives both the difference and the
// value to restore. Only %ecx and %edx are used after the call, so the result stays in %eax.
asm(R"(
    .text
    .globl _fxCallStdcall
    .def _fxCallStdcall; .scl 2; .type 32; .endef
_fxCallStdcall:
    pushl %ebp
    movl %esp, %ebp
    pushl %esi
    pushl %edi
    pushl %ebx
    movl 12(%ebp), %ecx
    movl 16(%ebp), %edx
    movl %esp, %esi
1:  testl %ecx, %ecx
    jz 2f
    decl %ecx
    pushl (%edx,%ecx,4)
    jmp 1b
2:  call *8(%ebp)
    movl %esp, %ecx
    subl %esi, %ecx
    movl %esi, %esp
    movl 20(%ebp), %edx
    movl %ecx, (%edx)
    popl %ebx
    popl %edi
    popl %esi
    popl %ebp
    ret
)");

namespace fxrack {

namespace {

constexpr int routeCount = 16;   // copies of a library loaded at once
constexpr int threadCount = 64;  // threads inside exports at once

struct Route {
    volatile LONG taken;
    // The library's own functions, copied before its table is overwritten.
    const void* functions[fxExportCount];
    const PluginExports* exports;
    const FXHostInfo* volatile record;  // given to FXInit
    char module[MAX_PATH];  // prepared now: a crash report reads it with the heap in any state
};
Route routes[routeCount];

// Which export each thread is in; written only by that thread once claimed.
struct ThreadCall {
    // Zero marks a free slot.
    volatile DWORD thread;
    // Null while no call is noted; readers skip such a slot even if it is claimed.
    const char* volatile exportName;
    volatile LONG route;
    // Tick count at the start of the outermost call; nested calls leave it alone.
    volatile ULONGLONG since;
};
ThreadCall threadCalls[threadCount];

// The exports barred after a hang, by index; and the thread that barred them.
volatile LONG barred[fxExportCount];
volatile DWORD barringThread = 0;
volatile LONG refusedCalls = 0;
const char* volatile lastRefused = nullptr;

CallFaultHandler faultHandler = nullptr;
volatile LONG watchFpu = 0;

// A nested call finds the slot its thread already holds; otherwise a free one is claimed
// atomically. Null when all 64 are taken, and the call then goes ahead untracked.
ThreadCall* claimThread()
{
    const DWORD me = GetCurrentThreadId();
    for (ThreadCall& t : threadCalls)
        if (t.thread == me)
            return &t;
    for (ThreadCall& t : threadCalls)
        if (InterlockedCompareExchange(reinterpret_cast<volatile LONG*>(&t.thread), LONG(me), 0) == 0)
            return &t;
    return nullptr;
}

uint16_t x87ControlWord()
{
    uint16_t word;
    asm volatile("fnstcw %0" : "=m"(word));
    return word;
}
void setX87ControlWord(uint16_t word) { asm volatile("fldcw %0" : : "m"(word)); }
uint32_t mxcsr()
{
    uint32_t value;
    asm volatile("stmxcsr %0" : "=m"(value));
    return value;
}
void setMxcsr(uint32_t value) { asm volatile("ldmxcsr %0" : : "m"(value)); }

void reportFault(CallFault fault)
{
    if (faultHandler)
        faultHandler(fault);
}

uint32_t callThrough(int route, int index, uint32_t count, const uint32_t* args)
{
    Route& r = routes[route];
    ThreadCall* mine = claimThread();
    // Non-null when this thread is already inside an export, so the call is a nested one.
    const char* outer = mine ? mine->exportName : nullptr;
    if (barred[index]) {
        lastRefused = fxExportNames[index].name;
        InterlockedIncrement(&refusedCalls);
        // Thrown only where nothing of the library's is on the stack.
        if (!outer && GetCurrentThreadId() == barringThread && std::uncaught_exceptions() == 0) {
            // The slot was claimed for this call alone and must be freed before the throw skips
            // the rest.
            if (mine)
                mine->thread = 0;
            throw CallBarred{fxExportNames[index].name};
        }
        if (mine && !outer)
            mine->thread = 0;
        return 0;
    }
    // Index 0 is FXInit, whose first argument is the host's record; it is stored before the call
    // so that it can be read while FXInit runs.
    if (index == 0)
        r.record = reinterpret_cast<const FXHostInfo*>(uintptr_t(args[0]));
    const LONG outerRoute = mine ? mine->route : -1;
    if (mine) {
        mine->route = route;
        if (!outer)
            mine->since = GetTickCount64();
        // The name is set last, because readers take a named slot as a call in progress and then
        // use its route and time.
        mine->exportName = fxExportNames[index].name;
    }
    // Read once, so a switch of the watch during the call cannot compare against state that was
    // not saved.
    const bool fpu = watchFpu != 0;
    const uint16_t cwBefore = fpu ? x87ControlWord() : 0;
    const uint32_t mxBefore = fpu ? mxcsr() : 0;
    int32_t stackLeft = 0;
    const uint32_t result = fxCallStdcall(r.functions[index], count, args, &stackLeft);
    if (fpu) {
        const uint16_t cwAfter = x87ControlWord();
        const uint32_t mxAfter = mxcsr();
        // The exception flags are sticky status, not state a call may not leave.
        constexpr uint32_t mxStatus = 0x3f;
        if (cwAfter != cwBefore) {
            // State is put back before the report, so the handler runs with the caller's own
            // settings.
            setX87ControlWord(cwBefore);
            reportFault({CallFault::x87ControlWord, fxExportNames[index].name, r.module, 0, cwBefore, cwAfter});
        }
        if ((mxAfter & ~mxStatus) != (mxBefore & ~mxStatus)) {
            setMxcsr(mxBefore);
            reportFault({CallFault::mxcsr, fxExportNames[index].name, r.module, 0, mxBefore, mxAfter});
        }
    }
    if (stackLeft != 0)
        reportFault({CallFault::stackPointer, fxExportNames[index].name, r.module, stackLeft, 0, 0});
    if (mine) {
        // Gives a nested call's slot back to the export around it; only the outermost return frees
        // the slot.
        mine->exportName = outer;
        mine->route = outerRoute;
        if (!outer)
            mine->thread = 0;
    }
    return result;
}

template <class T>
uint32_t word(T value)
{
    if constexpr (std::is_pointer_v<T>)
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value));
    else
        return static_cast<uint32_t>(value);
}

template <class R>
R fromWord(uint32_t value)
{
    if constexpr (std::is_pointer_v<R>)
        return reinterpret_cast<R>(static_cast<uintptr_t>(value));
    else
        return static_cast<R>(value);
}

// A __stdcall export has no spare argument to say which library or function was meant, so each
// pair of route and index gets its own function.
template <int Route, int Index, class R, class... A>
R __stdcall trampoline(A... args)
{
    // The extra 0 keeps the array from being empty for an export without arguments; it is not
    // counted in sizeof...(A).
    const uint32_t words[] = {word(args)..., 0};
    return fromWord<R>(callThrough(Route, Index, sizeof...(A), words));
}

template <int Route, int Index, class R, class... A>
void route(R(__stdcall** slot)(A...))
{
    *slot = &trampoline<Route, Index, R, A...>;
}

// Each index must match both the pointer's place in PluginExports, from which routeCalls() copies
// the originals, and the entry in fxExportNames.
template <int Route>
void routeAll(PluginExports* fx)
{
    route<Route, 0>(&fx->FXInit);
    route<Route, 1>(&fx->FXShutDown);
    route<Route, 2>(&fx->FXBegProcess);
    route<Route, 3>(&fx->FXEndProcess);
    route<Route, 4>(&fx->FXBegPreScan);
    route<Route, 5>(&fx->FXEndPreScan);
    route<Route, 6>(&fx->FXProcessBuffer);
    route<Route, 7>(&fx->FXOpenSetup);
    route<Route, 8>(&fx->FXCloseSetup);
    route<Route, 9>(&fx->FXGetNextParams);
    route<Route, 10>(&fx->FXResetParams);
    route<Route, 11>(&fx->FXLoadParams);
    route<Route, 12>(&fx->FXSaveParams);
    route<Route, 13>(&fx->FXReceiveParams);
    route<Route, 14>(&fx->FXSendParams);
    route<Route, 15>(&fx->FXChangeRate);
    route<Route, 16>(&fx->FXChangeSMPTEPos);
    route<Route, 17>(&fx->FXChangePalette);
    route<Route, 18>(&fx->FXChangeSamplePos);
    route<Route, 19>(&fx->FXReCueMT);
}

// A table of routeAll instances lets a route number found at run time pick compile-time code.
template <int... Routes>
constexpr auto routers(std::integer_sequence<int, Routes...>)
{
    return std::array<void (*)(PluginExports*), sizeof...(Routes)>{&routeAll<Routes>...};
}

}  // namespace

// With no handler, reports are dropped but the state is still restored.
void setCallFaultHandler(CallFaultHandler handler) { faultHandler = handler; }

void watchFloatingPointState(bool watch) { InterlockedExchange(&watchFpu, watch ? 1 : 0); }

// False when all 16 routes are taken; the table is then left as it was and its calls go untracked.
bool routeCalls(PluginExports* exports, HMODULE module)
{
    static const auto all = routers(std::make_integer_sequence<int, routeCount>());
    for (int i = 0; i < routeCount; ++i) {
        if (InterlockedCompareExchange(&routes[i].taken, 1, 0) != 0)
            continue;
        Route& r = routes[i];
        // Must come before the table is rewritten, or the trampolines would call themselves. The
        // copy relies on PluginExports starting with its function pointers in index order.
        std::memcpy(r.functions, exports, sizeof r.functions);
        r.exports = exports;
        char path[MAX_PATH] = "";
        GetModuleFileNameA(module, path, sizeof path);
        const char* base = std::strrchr(path, '\\');
        lstrcpynA(r.module, base ? base + 1 : path, sizeof r.module);
        all[i](exports);
        return true;
    }
    return false;
}

// The table keeps its trampolines, so it must not be called afterwards: the route may by then
// belong to another library.
void releaseCalls(const PluginExports* exports)
{
    for (Route& r : routes)
        if (r.taken && r.exports == exports) {
            // Cleared while the route is still held; once taken is 0 another thread may claim it
            // and store its own pointer.
            r.exports = nullptr;
            InterlockedExchange(&r.taken, 0);
        }
}

const char* callInProgress(DWORD thread, const char** module)
{
    for (const ThreadCall& t : threadCalls)
        if (t.thread == thread && t.exportName) {
            if (module)
                *module = t.route >= 0 ? routes[t.route].module : "";
            return t.exportName;
        }
    return nullptr;
}

// Passing 0 excludes no thread, which is how anyCallInProgress() uses it.
DWORD threadInCall(DWORD except)
{
    for (const ThreadCall& t : threadCalls)
        if (t.thread != 0 && t.thread != except && t.exportName)
            return t.thread;
    return 0;
}

bool anyCallInProgress() { return threadInCall(0) != 0; }

int callsInProgress(CallInProgress* calls, int room)
{
    int count = 0;
    for (const ThreadCall& t : threadCalls) {
        // Copied first, as the owning thread may change the slot between the tests and the use.
        const DWORD thread = t.thread;
        const char* name = t.exportName;
        const LONG route = t.route;
        if (thread == 0 || !name || count == room)
            continue;
        const bool routed = route >= 0 && route < routeCount;
        calls[count++] = {thread, name, routed ? routes[route].module : "", t.since,
                          routed ? routes[route].record : nullptr};
    }
    return count;
}

// Bars the export by index, so in every route, and the bar is never lifted; a call already running
// is not affected, and an unknown name bars nothing.
void barCall(const char* exportName)
{
    // Set before the flags, so a call that finds its export barred can already compare its thread.
    barringThread = GetCurrentThreadId();
    for (int i = 0; i < fxExportCount; ++i)
        if (std::strcmp(fxExportNames[i].name, exportName) == 0)
            InterlockedExchange(&barred[i], 1);
}

long barredCallsRefused(const char** lastExport)
{
    if (lastExport)
        *lastExport = lastRefused;
    // A running total over all exports, not reset by reading.
    return refusedCalls;
}

}  // namespace fxrack
