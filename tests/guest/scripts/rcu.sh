# RCU from user space: the switches under /sys/kernel, and memory that is
# freed through RCU callbacks coming back (dentries of removed files).
cat /sys/kernel/rcu_expedited /sys/kernel/rcu_normal
echo 1 > /sys/kernel/rcu_expedited
cat /sys/kernel/rcu_expedited
echo 0 > /sys/kernel/rcu_expedited
dentries() { awk '$1 == "dentry" { print $2 }' /proc/slabinfo; }
before=$(dentries)
mkdir /tmp/rcu
i=0
while [ $i -lt 2000 ]; do : > /tmp/rcu/f$i; i=$((i + 1)); done
full=$(dentries)
rm -r /tmp/rcu
sleep 1
after=$(dentries)
: "before $before full $full after $after"
[ $((full - before)) -gt 1000 ] && echo "the files hold their dentries"
[ $((after - before)) -lt 100 ] && echo "their dentries came back after removal"
