// Kernel-thread stop requests in tests that do not link the kernel-thread
// code: no thread has a stop record there, so none is ever asked to stop.
extern "C" bool kthread_should_stop(void) { return false; }
