#include "tool/base/exception_filter.h"

#include <windows.h>

#include "tool/base/crash_report.h"

// GCC has no __try, so the one frame that carries our handler is written by hand. Windows asks the frames from the
// innermost outwards, which leaves the handlers inside the body (that of IsBadReadPtr, for one) working.
asm(R"(
    .text
    .globl vornikGuardedCall
    .def vornikGuardedCall; .scl 2; .type 32; .endef
    .seh_proc vornikGuardedCall
vornikGuardedCall:
    subq $40, %rsp
    .seh_stackalloc 40
    .seh_endprologue
    .seh_handler vornikGuardHandler, @except
    movq %r8, 32(%rsp)  # GuardFrame::entryName
    movq %rcx, %rax
    movq %rdx, %rcx
    call *%rax
    nop                 # a frame that returns straight into its epilogue is not asked
    addq $40, %rsp
    ret
    .seh_endproc
)");

namespace vornik {

// The 40 bytes that vornikGuardedCall takes from the stack.
struct GuardFrame {
  void* calleeHome[4];
  const char* entryName;
};

extern "C" [[gnu::used]] EXCEPTION_DISPOSITION vornikGuardHandler(EXCEPTION_RECORD* record, const GuardFrame* frame,
                                                                  CONTEXT* context, void* /*dispatcher*/) {
  EXCEPTION_POINTERS exception{record, context};
  coreUnexpectedException(&exception, frame->entryName);
}

}  // namespace vornik
