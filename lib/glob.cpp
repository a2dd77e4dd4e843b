// SPDX-License-Identifier: GPL-2.0
/*
 * Shell-style wildcard matching. Only the most recent '*' is remembered:
 * on a mismatch the match resumes from it one string character further,
 * which suffices because a later '*' can absorb anything an earlier one
 * could.
 */
#include <norva/export.h>
#include <norva/glob.h>

extern "C" bool glob_match(const char *pat, const char *str)
{
	const char *back_pat = nullptr, *back_str = nullptr;

	for (;;) {
		unsigned char c = *str++;
		unsigned char d = *pat++;

		switch (d) {
		case '?':
			if (c == '\0')
				return false;
			break;
		case '*':
			if (*pat == '\0')
				return true;
			back_pat = pat;
			back_str = --str;
			break;
		case '[': {
			bool match = false, inverted = (*pat == '!');
			const char *cls = pat + inverted;
			unsigned char a = *cls++;

			/* ']' may be the first member; a '-' before the closing ']' is literal. */
			do {
				unsigned char b = a;
				if (a == '\0')
					goto literal; /* unclosed: '[' is an ordinary character */
				if (cls[0] == '-' && cls[1] != ']') {
					b = cls[1];
					if (b == '\0')
						goto literal;
					cls += 2;
				}
				match |= (a <= c && c <= b);
			} while ((a = *cls++) != ']');

			if (match == inverted)
				goto backtrack;
			pat = cls;
			break;
		}
		case '\\':
			d = *pat++;
			fallthrough;
		default:
		literal:
			if (c == d) {
				if (d == '\0')
					return true;
				break;
			}
		backtrack:
			if (c == '\0' || !back_pat)
				return false;
			pat = back_pat;
			str = ++back_str;
			break;
		}
	}
}
EXPORT_SYMBOL(glob_match);
