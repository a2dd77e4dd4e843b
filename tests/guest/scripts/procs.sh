# Processes: background jobs, signals, traps, waits, time-outs and pipelines.
sleep 0.2 &
pid=$!
kill -0 $pid && echo running
wait $pid
echo "sleep exit $?"
# Whether the shell reports the kill depends on when it reaps the job: hide its report.
{ sleep 5 & pid=$!; kill -TERM $pid; wait $pid; echo "killed exit $?"; } 2>/dev/null
sh -c 'kill -9 $$'
echo "self-killed exit $?"
trap 'echo got USR1' USR1
kill -USR1 $$
trap - USR1
(trap 'echo child got TERM; exit 3' TERM; echo child ready; while :; do sleep 0.05; done) &
pid=$!
sleep 0.3
kill $pid
wait $pid
echo "child exit $?"
for i in 1 2 3; do (sleep 0.$i; exit $i) & done
wait
echo all waited
timeout 0.5 sleep 3
echo "timeout exit $?"
timeout 2 sleep 0.1
echo "in time exit $?"
read a rest </proc/uptime
sleep 0.5
read b rest </proc/uptime
awk -v a=$a -v b=$b 'BEGIN { d = b - a; print (d >= 0.5 && d < 2) ? "slept half a second" : "slept " d }'
sleep 2 &
pid=$!
ps -o pid,ppid,comm | awk -v p=$pid -v s=$$ '$1 == p { print ($2 == s), $3 }'
kill $pid
kill -l 15
seq 1 1000 | grep 7 | wc -l
yes | head -3
echo $(( $(seq 1 100 | tr '\n' '+') 0 ))
echo done | (read x; echo "read $x")
