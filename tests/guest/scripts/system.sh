# System tools: identification, settings, mounts, memory, the kernel log,
# the clock and the memory devices.
uname -s -r -m
uname -n
hostname
hostname probe
hostname
cat /proc/sys/kernel/hostname
sysctl kernel.hostname
sysctl -w kernel.hostname=norva
uname -n
sysctl kernel.ostype kernel.osrelease
mount | grep ' on /tmp '
mkdir /tmp/m
mount -t tmpfs -o size=1m,mode=700 scratch /tmp/m
grep ' /tmp/m ' /proc/mounts
stat -c '%a' /tmp/m
umount /tmp/m
grep -c ' /tmp/m ' /proc/mounts
free | awk 'NR == 1 { print $1, $2, $3 } NR == 2 { print $1, ($2 > 100000), ($3 < $2) }'
dmesg | grep -c 'Run /init as init process'
dmesg | grep -o 'Norva version [0-9.]*'
date -u -d @86400
date -s '2025-03-04 05:06:07' >/dev/null
date '+%Y-%m-%d %H:%M'
dd if=/dev/zero bs=1k count=64 2>/dev/null | wc -c
dd if=/dev/zero of=/dev/null bs=4096 count=4 2>&1 | head -2
dd if=/dev/urandom bs=512 count=4 2>/dev/null | wc -c
a=$(dd if=/dev/urandom bs=16 count=1 2>/dev/null | md5sum)
b=$(dd if=/dev/urandom bs=16 count=1 2>/dev/null | md5sum)
[ "$a" != "$b" ] && echo urandom differs
od -An -tx1 -N4 /dev/zero
echo x 2>/dev/null >/dev/full || echo full refuses
