/* Host test double: a BUG site reports its file and line, then aborts the
 * test process (tests observe it with EXPECT_DEATH). */
#ifndef _HOST_ASM_BUG_H
#define _HOST_ASM_BUG_H

#include <norva/compiler.h>

__BEGIN_DECLS
__noreturn void host_bug(const char *file, unsigned int line);
__END_DECLS

#define BUG() host_bug(__FILE__, __LINE__)

#endif
