# busybox over the VFS calls of this stage: cat and cp copy through
# sendfile (file to pipe, file to file), mount and df read /proc/mounts.
cd /tmp
seq 1 30000 > big
cat big | wc -c
cp big copy
cmp big copy && echo copy same
cat big > viacat
cmp big viacat && echo cat same
mount | grep ' on /tmp '
mkdir -p /tmp/b
mount --bind /tmp /tmp/b
grep ' /tmp/b ' /proc/mounts
umount /tmp/b
df /tmp | tail -n 1 | awk '{ print $1, $6 }'
sync && echo synced
