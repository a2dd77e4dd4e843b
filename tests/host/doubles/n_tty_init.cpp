// The default line discipline's registration, for host tests of the
// console code without the terminal layer: there is no terminal to use it.
extern "C" __attribute__((weak)) void n_tty_init(void) {}
