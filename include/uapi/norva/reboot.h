/* SPDX-License-Identifier: GPL-2.0 */
/* The reboot system call's magic numbers and commands. */
#ifndef _UAPI_NORVA_REBOOT_H
#define _UAPI_NORVA_REBOOT_H

/* The first argument must be MAGIC1, the second one of the MAGIC2 values. */
#define NORVA_REBOOT_MAGIC1 0xfee1dead
#define NORVA_REBOOT_MAGIC2 0x28121969
#define NORVA_REBOOT_MAGIC2A 0x05121996
#define NORVA_REBOOT_MAGIC2B 0x16041998
#define NORVA_REBOOT_MAGIC2C 0x20112000

#define NORVA_REBOOT_CMD_RESTART 0x01234567
#define NORVA_REBOOT_CMD_HALT 0xcdef0123
#define NORVA_REBOOT_CMD_CAD_ON 0x89abcdef
#define NORVA_REBOOT_CMD_CAD_OFF 0x00000000
#define NORVA_REBOOT_CMD_POWER_OFF 0x4321fedc
#define NORVA_REBOOT_CMD_RESTART2 0xa1b2c3d4
#define NORVA_REBOOT_CMD_KEXEC 0x45584543
#define NORVA_REBOOT_CMD_SW_SUSPEND 0xd000fce2

#endif
