// Compiled for the target by check_bug_table.py: each BUG site below must
// leave a __bug_table record naming this file and its line.
#include <norva/bug.h>

extern "C" void emit_bug_plain(int x)
{
	if (x)
		BUG(); // site 1
}

extern "C" void emit_bug_on(int x)
{
	BUG_ON(x == 3); // site 2
}
