#!/usr/bin/env python3
"""Writes a C++ header of constants from the marker lines that a kernel-side
source compiled to assembly leaves (".ascii "@@KCONST NAME VALUE TYPE""), so
that host tests use the kernel's own values instead of copies."""
import re
import sys


def main():
    src, out = sys.argv[1], sys.argv[2]
    lines = []
    for m in re.finditer(r'@@KCONST (\S+) (-?\d+) ([^"\\]+)', open(src).read()):
        name, value, ctype = m.group(1), int(m.group(2)), m.group(3).strip()
        lines.append(f'constexpr {ctype} {name} = static_cast<{ctype}>({value}LL);')
    if not lines:
        sys.exit(f'{src}: no constants found')
    guard = 'NORVA_' + re.sub(r'\W', '_', out.rsplit('/', 1)[-1]).upper()
    text = ['// Generated from the kernel\'s headers by scripts/host-consts.py; do not edit.',
            f'#ifndef {guard}', f'#define {guard}', *lines, '#endif', '']
    with open(out, 'w') as f:
        f.write('\n'.join(text))


if __name__ == '__main__':
    main()
