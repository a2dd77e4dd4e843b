# The shell's sleeps, a time-out that ends its command, and the timer report.
sleep 0.2 && echo slept
timeout 1 sleep 10
echo "timeout: $?"
timeout 5 sleep 0.1
echo "in time: $?"
head -n 1 /proc/timer_list
grep -c "^cpu: 0$" /proc/timer_list
