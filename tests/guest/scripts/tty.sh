# Terminals from the shell: the script's own terminal, the console line's
# size and settings through stty, reset, the pseudo-terminal file system,
# and an interactive shell on a pseudo-terminal driven by ptyshell (line
# editing, tty, stty size, ^Z, fg, ^C, exit).
tty
stty -F /dev/ttyAMA0 rows 30 cols 100
stty -F /dev/ttyAMA0 size
stty -F /dev/ttyAMA0 -echo
stty -F /dev/ttyAMA0 | grep -o -- '-echo\b'
stty -F /dev/ttyAMA0 echo rows 0 cols 0
stty -F /dev/ttyAMA0 | grep -c -- '-echo\b'
reset >/dev/null; echo "reset: $?"
grep devpts /proc/mounts | cut -d' ' -f1-3
cat /proc/sys/kernel/sysrq
ptyshell /bin/sh
cat /proc/sys/kernel/pty/nr
