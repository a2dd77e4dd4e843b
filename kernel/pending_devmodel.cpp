// SPDX-License-Identifier: GPL-2.0
/*
 * Device shutdown until the device model is built: no device can be bound
 * to a driver, so there is none to shut down.
 */
#include <norva/device.h>

extern "C" {

__weak void device_shutdown(void)
{
}

} /* extern "C" */
