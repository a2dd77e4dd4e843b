# Text tools over files in tmpfs and pipes.
cd /tmp
printf 'pear\napple\nfig\napple\nbanana\nfig\nfig\n' > fruit
cat fruit | wc -l
sort fruit | uniq -c | sort -rn | head -2
sort -u fruit | tr '\n' ' '; echo
wc -c < fruit
wc -w fruit
grep -n an fruit
grep -c fig fruit
grep -v -e fig -e apple fruit
sed -n '2,3p' fruit
sed 's/a/A/g; /fig/d' fruit | head -3
awk '{ n[$1]++ } END { for (k in n) print k, n[k] }' fruit | sort
awk -F: '$3 == 0 { print $1, $7 }' /etc/passwd
echo 'one,two,three' | cut -d, -f2,3
echo 'abcdef' | cut -c2-4
echo 'Hello World' | tr 'a-z' 'A-Z'
echo 'a  b   c' | tr -s ' '
seq 1 100 | tail -3 | head -1
seq 1 100000 > nums
tail -n 1 nums
head -c 6 nums | od -c | head -1
sha1sum fruit
md5sum fruit
printf 'abc' | sha1sum
printf '' | md5sum
# A large pipeline moves every byte.
dd if=nums bs=4096 2>/dev/null | cat | cat | md5sum
md5sum < nums
