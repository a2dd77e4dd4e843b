// The operation tables that special inodes get (character devices, FIFOs),
// for host tests that create such inodes without the device and pipe code:
// empty tables, as no test opens one.
extern "C" {
alignas(8) __attribute__((weak)) unsigned char def_chr_fops[256];
alignas(8) __attribute__((weak)) unsigned char pipefifo_fops[256];
}
