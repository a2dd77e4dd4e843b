# Terminals from the shell: the console line's name (tty), its
# size and settings through stty, reset, and an interactive shell on a
# pseudo-terminal driven by ptyshell (line editing, tty, stty size, ^Z,
# fg, ^C, exit). The nodes are made here when no devtmpfs made them.
[ -e /dev/ttyAMA0 ] || mknod /dev/ttyAMA0 c 204 64
[ -e /dev/ptmx ] || ln -s pts/ptmx /dev/ptmx
tty </dev/ttyAMA0
stty -F /dev/ttyAMA0 rows 30 cols 100
stty -F /dev/ttyAMA0 size
stty -F /dev/ttyAMA0 -echo
stty -F /dev/ttyAMA0 | grep -o -- '-echo\b'
stty -F /dev/ttyAMA0 echo
stty -F /dev/ttyAMA0 | grep -c -- '-echo\b'
reset >/dev/null; echo "reset: $?"
ptyshell /bin/sh
ls /dev/pts
