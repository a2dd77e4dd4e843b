// Installing a task's address space on the CPU in host tests: the host has
// no MMU to load, so there is nothing to do. Tests that link the ASID code
// (arch/arm/mm/context.cpp) get the real one.
struct mm_struct;
struct task_struct;
extern "C" void check_and_switch_context(struct mm_struct *mm, struct task_struct *tsk) {}
