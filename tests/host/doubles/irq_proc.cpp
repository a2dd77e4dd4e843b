// The /proc/irq directories for host tests without them: descriptors and
// actions come and go with no directory to add or remove. Tests that link
// that code get the real ones.
extern "C" {
void register_irq_proc(unsigned int irq, void *desc) {}
void unregister_irq_proc(unsigned int irq, void *desc) {}
void register_handler_proc(unsigned int irq, void *action) {}
void unregister_handler_proc(unsigned int irq, void *action) {}
}
