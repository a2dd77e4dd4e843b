/* SPDX-License-Identifier: GPL-2.0 */
/* The state shared by the serial tests' kernel-side files (tty_services.cpp). */
#ifndef NORVA_TESTS_SERIAL_SERVICES_H
#define NORVA_TESTS_SERIAL_SERVICES_H

extern "C" {

/* State the tests set and read (serial_kside.cpp, pl011_kside.cpp). */
extern char sx_log_buf[4096];
extern bool sx_privileged;
extern int sx_register_result;
extern int sx_device_result;
extern int sx_flip_room;
extern struct console *sx_console;
void sx_log(const char *fmt, ...);
extern struct device sx_line_device;
}

#endif
