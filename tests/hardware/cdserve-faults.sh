# cdserve when things go wrong, in the emulated PC: the server killed while
# programs read its drives, the next server finding what the killed one left,
# the image truncated or removed while served, SIGTERM during heavy reads,
# and a client sending random command blocks. Each ends in bounded time and
# leaves nothing behind.
iso=$VM_DATA/demo.iso
target=/sys/kernel/config/target
# The backstore's command timeout is 3 s; a reader may meet it a few times
# (read-ahead, then the page it asked for, then the close).
reader_limit=45

. "$VM_DATA/cdserve-serve.sh"

# Waits at most SECONDS for the processes given to end; prints those left.
# When each one ended goes to ended.log.
wait_at_most() {
    local seconds=$1 deadline pid left start=$EPOCHREALTIME
    shift
    deadline=$((SECONDS + seconds))
    : >ended.log
    while :; do
        left=()
        for pid; do
            if kill -0 "$pid" 2>/dev/null; then
                left+=("$pid")
            elif ! grep -q "^$pid " ended.log; then
                echo "$pid $(elapsed_since "$start") s" >>ended.log
            fi
        done
        ((${#left[@]} == 0 || SECONDS >= deadline)) && break
        sleep 0.2
    done
    echo "${left[*]}"
}

elapsed_since() {
    awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }'
}

# Ours in configfs: backstore HBAs and loopback targets, one name a line.
ours_in_configfs() {
    ls "$target/core" 2>/dev/null | grep '^user_'
    ls "$target/loopback" 2>/dev/null | grep '^naa\.5001405c'
}

# same FILE -- COMMAND...: "same" when COMMAND's output equals FILE.
same() {
    local file=$1
    shift 2
    "$@" >same.out 2>/dev/null
    cmp same.out "$file" >/dev/null 2>&1 && echo same || echo "differ ($(wc -c <same.out) bytes)"
}

vm_rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

# A data disc large enough to be still in reading when things happen, and
# an audio disc of silence for cdparanoia.
cp "$iso" big.iso && truncate -s 48M big.iso
head -c $((2352 * 20000)) /dev/zero >audio.bin
printf 'FILE "audio.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n' >audio.cue
# The kernel reports a task blocked this long: none may be.
[[ -w /proc/sys/kernel/hung_task_timeout_secs ]] && echo 20 >/proc/sys/kernel/hung_task_timeout_secs

# ---- SIGKILL while programs read ---------------------------------------------

serve killed big.iso audio.cue
read -r sr sg <<<"$(nodes_of killed big.iso)"
read -r audio_sr _ <<<"$(nodes_of killed audio.cue)"
[[ -n $sr && -n $audio_sr ]] || { fail cdserve-faults.served "$(cat killed.err)"; exit 1; }
show cat /sys/kernel/config/target/core/user_$served_pid/cd0/attrib/cmd_time_out
readers=()
dd if="$sr" of=/dev/null bs=2k iflag=direct 2>direct.err &
readers+=($!)
# Read through the page cache over and over (one pass takes about a
# second), until a read fails: its status is the reader's.
(
    for ((;;)); do
        dd if="$sr" of=/dev/null bs=64k 2>buffered.err || exit
        echo 1 >/proc/sys/vm/drop_caches
    done
) &
readers+=($!)
if command -v cdparanoia >/dev/null; then
    cdparanoia -q -X -d "$audio_sr" 1- /dev/null >paranoia.err 2>&1 &
    readers+=($!)
fi
sleep 3
kill -KILL "$served_pid"
killed_at=$EPOCHREALTIME
left=$(wait_at_most "$reader_limit" "${readers[@]}")
note "readers ended $(elapsed_since "$killed_at") s after the SIGKILL: $(paste -sd, ended.log)" \
    "(direct dd ${readers[0]}, buffered dd ${readers[1]}, cdparanoia ${readers[2]:-none})"
expect_equal cdserve-faults.killed-server-readers-end "" "$left"
[[ -z $left ]] || { show ps -o pid,stat,wchan,args; kill -KILL $left; }
statuses=()
for pid in "${readers[@]}"; do
    wait "$pid"
    statuses+=($?)
done
note "reader statuses: ${statuses[*]}"
expect_equal cdserve-faults.killed-server-readers-fail "no zero" \
    "$([[ " ${statuses[*]} " == *" 0 "* ]] && echo "a zero" || echo "no zero")"
expect cdserve-faults.killed-server-dd-direct-io-error --match 'Input/output error' -- cat direct.err
# A buffered reader may meet the dead server when it opens the drive again.
expect cdserve-faults.killed-server-dd-buffered-error \
    --match "(error reading|failed to open) '$sr': (Input/output error|No medium found)" -- cat buffered.err
expect cdserve-faults.no-hung-task --no-match 'blocked for more than' -- dmesg

# ---- the next start, and --cleanup -----------------------------------------------

stale=$(ours_in_configfs | paste -sd' ')
note "left by the killed server: $stale"
serve next big.iso
read -r next_sr _ <<<"$(nodes_of next big.iso)"
expect cdserve-faults.next-start-says-so --match 'removing what an earlier cdserve left: loopback target' \
    --match 'removing what an earlier cdserve left: backstore core/user_[0-9]+/cd0 \(/dev/uio[0-9]+\)' \
    -- cat next.err
dd if=big.iso of=first.expected bs=64k count=64 2>/dev/null
expect_equal cdserve-faults.next-start-serves "same" \
    "$(same first.expected -- dd if="$next_sr" bs=64k count=64)"
expect_equal cdserve-faults.next-start-only-its-own "user_$served_pid" \
    "$(ls "$target/core" | grep '^user_' | paste -sd' ')"
kill -KILL "$served_pid"
sleep 0.5
expect cdserve-faults.cleanup --status 0 --match 'removing what an earlier cdserve left: loopback' \
    --match 'removing what an earlier cdserve left: backstore' -- cdserve --cleanup
expect_equal cdserve-faults.cleanup-leaves-nothing "" "$(ours_in_configfs)"
expect_equal cdserve-faults.cleanup-removes-the-uio-device "" "$(ls /sys/class/uio 2>/dev/null)"
expect cdserve-faults.cleanup-with-nothing-left --status 0 --no-match . -- cdserve --cleanup

# ---- the image truncated, then removed, while served ------------------------

cp "$iso" shrinking.iso && truncate -s 8M shrinking.iso
serve shrinking shrinking.iso
read -r sr sg <<<"$(nodes_of shrinking shrinking.iso)"
sg_turs "$sg" >/dev/null 2>&1
truncate -s 2M shrinking.iso
# READ(10) of one block at LBA 2000 (past the new end at 1024), then at 100.
expect cdserve-faults.truncated-read-past-the-end-medium-error \
    --match 'Medium Error' --match 'Unrecovered read error' -- \
    sg_raw -o /dev/null -r 2048 "$sg" 28 00 00 00 07 d0 00 00 01 00
# The block layer turns a medium error into ENODATA.
expect cdserve-faults.truncated-dd-past-the-end-fails --status 1 \
    --match "error reading '$sr': No data available" -- \
    dd if="$sr" of=/dev/null bs=2k skip=2000 count=8 iflag=direct
dd if=shrinking.iso of=before.expected bs=2k skip=100 count=16 2>/dev/null
expect_equal cdserve-faults.truncated-read-before-the-end "same" \
    "$(same before.expected -- dd if="$sr" bs=2k skip=100 count=16 iflag=direct)"
rm shrinking.iso
show dd if="$sr" of=/dev/null bs=2k skip=2000 count=1 iflag=direct
check cdserve-faults.removed-image-still-answers sg_turs "$sg"
check cdserve-faults.removed-image-server-alive kill -0 "$served_pid"
kill -TERM "$served_pid"
wait "$served_pid"
expect_equal cdserve-faults.removed-image-server-ends 0 "$?"

# ---- SIGTERM during heavy reads ------------------------------------------------

serve heavy big.iso
read -r sr sg <<<"$(nodes_of heavy big.iso)"
readers=()
for i in 1 2; do
    dd if="$sr" of=/dev/null bs=1M iflag=direct 2>/dev/null &
    readers+=($!)
done
dd if="$sr" of=/dev/null bs=64k 2>/dev/null &
readers+=($!)
sleep 2
kill -TERM "$served_pid"
termed_at=$EPOCHREALTIME
left=$(wait_at_most 10 "$served_pid")
took=$(elapsed_since "$termed_at")
note "cdserve ended $took s after SIGTERM"
wait "$served_pid"
expect_equal cdserve-faults.sigterm-ends-cleanly "0 within 1 s" \
    "$? $(awk -v t="$took" 'BEGIN { print (t <= 1.0 ? "within 1 s" : "after " t " s") }')"
expect_equal cdserve-faults.sigterm-leaves-nothing "" "$(ours_in_configfs)"
expect_equal cdserve-faults.sigterm-readers-end "" "$(wait_at_most 10 "${readers[@]}")"

# ---- random command blocks through sg ------------------------------------------

serve garbage "$iso"
read -r sr sg <<<"$(nodes_of garbage "$iso")"
head -c 65536 /dev/urandom >out.data
# Commands that would move the tray or change the drive's settings are left
# out: the drive is to keep serving the disc. So are the reservations, which
# the kernel's target keeps itself.
garbage() {
    local count=$1 i op length bytes size kind
    for ((i = 0; i < count; i++)); do
        op=$((RANDOM & 255))
        case $op in 27 | 30 | 21 | 85 | 166 | 22 | 86 | 95) op=0 ;; esac
        length=$((op < 32 ? 6 : op < 128 ? 10 : op < 160 ? 16 : 12))
        bytes=$(printf '%02x' "$op")
        for ((j = 1; j < length; j++)); do bytes+=" $(printf '%02x' $((RANDOM & 255)))"; done
        size=$(((RANDOM * 4 + (RANDOM & 3)) % 65536))
        kind=$((RANDOM % 3))
        case $kind in
            0) timeout 10 sg_raw "$sg" $bytes ;;
            1) timeout 10 sg_raw -o /dev/null -r "$size" "$sg" $bytes ;;
            2) timeout 10 sg_raw -s "$size" -i out.data "$sg" $bytes ;;
        esac >>garbage.log 2>&1
        echo "$? $bytes ($kind $size)" >>garbage.statuses
    done
}
RANDOM=24
garbage 40
rss_before=$(vm_rss "$served_pid")
fds_before=$(ls "/proc/$served_pid/fd" | wc -l)
garbage 200
rss_after=$(vm_rss "$served_pid")
fds_after=$(ls "/proc/$served_pid/fd" | wc -l)
note "garbage: $(cut -d' ' -f1 garbage.statuses | sort -n | uniq -c | paste -sd' ') (count status)"
note "cdserve VmRSS $rss_before kB before, $rss_after kB after 200 more; fds $fds_before, $fds_after"
expect_equal cdserve-faults.garbage-no-timeouts "" "$(awk '$1 == 124 || $1 == 137' garbage.statuses)"
expect cdserve-faults.garbage-sense-answers --match 'Illegal Request' --match 'Invalid command operation code' \
    -- cat garbage.log
check cdserve-faults.garbage-server-alive kill -0 "$served_pid"
expect_equal cdserve-faults.garbage-rss-flat "flat" \
    "$( ((rss_after - rss_before <= 256)) && echo flat || echo "grew by $((rss_after - rss_before)) kB")"
expect_equal cdserve-faults.garbage-fds-flat "$fds_before" "$fds_after"
sg_turs "$sg" >/dev/null 2>&1
expect_equal cdserve-faults.garbage-still-serves "same" "$(same "$iso" -- dd if="$sr" bs=2k iflag=direct)"
kill -TERM "$served_pid"
wait "$served_pid"
expect_equal cdserve-faults.garbage-server-ends 0 "$?"
expect_equal cdserve-faults.nothing-left "" "$(ours_in_configfs)"
expect cdserve-faults.no-hung-task-at-the-end --no-match 'blocked for more than' -- dmesg
