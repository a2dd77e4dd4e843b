/* Host test double: a BUG site reports its file and line, then aborts the
 * test process (tests observe it with EXPECT_DEATH). */
#ifndef _HOST_ASM_BUG_H
#define _HOST_ASM_BUG_H

#include <norva/compiler.h>

/* The target's BUG instruction, for code that recognises BUG sites. */
#define BUG_INSTR_VALUE 0xe7f001f2

__BEGIN_DECLS
__noreturn void host_bug(const char *file, unsigned int line);
__END_DECLS

#define BUG() host_bug(__FILE__, __LINE__)

#endif
