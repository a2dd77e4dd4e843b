# Files and directories on tmpfs: creation, listing, copies, moves, links,
# searches and sizes.
cd /tmp
mkdir -p top/sub/deep
echo hello > top/a
seq 1 2000 > top/big
chmod 600 top/a
touch -d '2024-01-02 03:04:05' top/a top/big
ls -l top/a top/big
cp top/a top/b
cp -p top/big top/sub/big.copy
ls -l top/sub/big.copy
cmp top/big top/sub/big.copy && echo same
mv top/b top/sub/deep/moved
ln -s ../a top/sub/link
ln top/a top/hard
ls -l top/sub/link | sed 's/.* top/top/'
cat top/sub/link
stat -c '%n %s %h %a %F' top/a top/hard top/sub top/sub/link
find top | sort
find top -type f -name '*.copy'
touch -d '2024-06-01 00:00:00' top/sub/deep/moved
find top -newer top/a -type f
du -k top/big
du -sk top
rm top/hard
stat -c '%h' top/a
rm -r top/sub
ls -1 top
mkdir top/e && rmdir top/e && echo removed
rmdir top 2>&1 | sed 's/^rmdir: //'
rm -rf top
ls -d top 2>&1
df -k /tmp | awk 'NR == 1 { print $1, $6 } NR == 2 { print $1, $6, ($2 > 0), ($3 <= $2) }'
mount -t tmpfs -o size=64k small /mnt
df -k /mnt | awk 'NR == 2 { print $1, $2, $6 }'
dd if=/dev/zero of=/mnt/fill bs=1k count=100 2>/dev/null || echo full
umount /mnt
# A redirection replaces what the file held.
echo a longer first line > over.txt
echo second > over.txt
cat over.txt; wc -c < over.txt
