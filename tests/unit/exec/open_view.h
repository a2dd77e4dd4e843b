/* SPDX-License-Identifier: GPL-2.0 */
/* The exec open as the exec-open tests call it: 0 or -errno. */
#ifndef OPEN_VIEW_H
#define OPEN_VIEW_H

#ifdef __cplusplus
extern "C" {
#endif
/* open_exec of path; hold: the file stays open (write-denied) until eo_release_held. */
int eo_open_exec(const char *path, int hold);
void eo_release_held(void);
int eo_open_execat(int dfd, const char *path, int flags);
#ifdef __cplusplus
}
#endif

#endif
