# The busybox tools that read /proc and /proc/sys, run from the shell image.
# Their output varies with times and PIDs: the script prints what must hold.
ps >/tmp/ps.out 2>/tmp/ps.err
echo "ps: exit $?"
cat /tmp/ps.err
head -n 1 /tmp/ps.out
grep -q "^ *1 root .*init" /tmp/ps.out && echo "ps: lists init"
grep -q "^ *$$ root .*sh" /tmp/ps.out && echo "ps: lists the shell"

sysctl -a >/tmp/sysctl.out 2>/tmp/sysctl.err
echo "sysctl -a: exit $?"
cat /tmp/sysctl.err
grep -E "^kernel\.(ostype|pid_max|domainname) " /tmp/sysctl.out
grep -c "^vm\.max_map_count = " /tmp/sysctl.out
sysctl -w kernel.hostname=bb-host
hostname
cat /proc/sys/kernel/hostname
sysctl -w kernel.pid_max=1
echo "sysctl out of range: exit $?"
sysctl -n kernel.pid_max

pidof sh >/tmp/pidof.out && grep -q -w "$$" /tmp/pidof.out && echo "pidof: finds the shell"
kill -0 $$ && echo "kill: reaches the shell"
free | head -n 1 | tr -s ' '
uptime >/tmp/uptime.out && echo "uptime: ok"
readlink /proc/self/exe; echo "readlink: $?"
cat /proc/self/comm
