# Drive profiles and damage maps through the kernel, shown by the programs
# that dump discs: cdparanoia with and without its sample offset, cdrdao's
# Plextor reader (READ CDDA), readom's C2 scan, sg_raw and our rawgrab. Then
# a round trip: a damaged disc served, dumped with its C2 pointers, and
# repaired by eccsweep back to the image. The disc is the mixed-mode one:
# data at LBA 0 to 39, audio tracks 2 and 3 from 190 to 279.
discs=$VM_DATA/discs
disc=$discs/disc.cue
bin=$discs/disc.bin
limit=$VM_CHECK_TIMEOUT

. "$VM_DATA/cdserve-serve.sh"

# Tracks 2 and 3 as a drive returns them that starts OFFSET samples early
# (its read offset as rippers count it): the disc's stream from there, zeros
# past its end.
audio_read_at() {
    local from=$((190 * 2352 - $1 * 4)) length=$((90 * 2352)) have
    have=$(($(stat -c %s "$bin") - from))
    ((have > length)) && have=$length
    dd if="$bin" iflag=skip_bytes,count_bytes skip=$from count=$have 2>/dev/null
    head -c $((length - have)) /dev/zero
}

# cdparanoia's samples of SPAN into NAME.pcm, its messages into NAME.err.
rip() {
    local name=$1 device=$2 span=$3
    shift 3
    timeout "$limit" cdparanoia -d "$device" "$@" "$span" "$name.wav" >"$name.err" 2>&1
    tail -c +45 "$name.wav" >"$name.pcm" 2>/dev/null
}

# One READ CD of a sector: sg_raw's status, the bytes in FILE.
read_cd() {
    local sg=$1 lba=$2 flags=$3 sub=$4 length=$5 file=$6 type=${7:-00}
    sg_raw -r "$length" -o "$file" "$sg" be "$type" \
        $(printf '%02x %02x %02x %02x' $((lba >> 24 & 255)) $((lba >> 16 & 255)) \
            $((lba >> 8 & 255)) $((lba & 255))) 00 00 01 "$flags" "$sub" 00 >/dev/null 2>&1
}

# Milliseconds a command takes.
millis() {
    local start=${EPOCHREALTIME/./} end
    "$@" >/dev/null 2>&1
    end=${EPOCHREALTIME/./}
    echo $(((end - start) / 1000))
}

stop_server() {
    kill -INT "$served_pid"
    wait "$served_pid"
}

cat "$discs/track02.audio" "$discs/track03.audio" >image.audio

# ---- read offsets: cdparanoia without and with -O ------------------------
# A drive of +667 starts 667 samples early, one of -1164 that many late;
# -O with the drive's offset gives the disc's own samples, which takes the
# drive into the lead-out (plus667-d8 reaches 100 sectors, minus1164-far
# every one) or, for -1164, into the lead-in.

for profile in plus667-d8:667 minus1164-far:-1164; do
    name=${profile%%:*} offset=${profile#*:}
    serve "$name" --profile "$name" "$disc"
    read -r sr sg <<<"$(nodes_of "$name" "$disc")"
    if [[ -z $sr ]]; then
        fail "cdserve-profile.$name-served" "$(cat "$name.err")"
        continue
    fi
    if command -v cdparanoia >/dev/null; then
        audio_read_at "$offset" >"$name.expected"
        rip "$name-as-read" "$sr" 2-3
        expect_equal "cdserve-profile.$name-cdparanoia-reads-shifted" same \
            "$(same_bytes "$name-as-read.pcm" "$name.expected")"
        # Track 2 alone: at the end of the disc, cdparanoia 10.2 reads the
        # sector that holds the last samples (as below) yet writes zeros
        # for them.
        rip "$name-corrected" "$sr" 2 -O "$offset"
        expect_equal "cdserve-profile.$name-cdparanoia-O-gives-the-image" same \
            "$(same_bytes "$name-corrected.pcm" "$discs/track02.audio")"
    else
        skip "cdserve-profile.$name-cdparanoia" "cdparanoia is not installed on the host"
    fi
    # The read cdparanoia -O makes for the last samples: LBA 281 (in the
    # lead-out) of a drive that starts 79 samples early past whole sectors,
    # LBA 278 of one 12 samples late.
    last=$((offset > 0 ? 281 : 278))
    read_cd "$sg" $last f8 00 2352 last.raw 04
    audio_read_at $((offset - (last - 190) * 588)) | head -c 2352 >last.expected
    expect_equal "cdserve-profile.$name-last-samples" same "$(same_bytes last.raw last.expected)"
    if [[ $name == plus667-d8 ]]; then
        expect cdserve-profile.inquiry --status 0 --match 'Vendor identification: PLEXTOR' \
            --match 'Product identification: CD-R   PX-W4012A' \
            --match 'Product revision level: 1.07' -- sg_inq "$sg"
        # cdrdao's Plextor driver reads audio by READ CDDA, and corrects no
        # offset: the samples as the drive starts them.
        if command -v cdrdao >/dev/null; then
            timeout "$limit" cdrdao read-cd --device "$sg" --driver plextor --datafile plex.bin \
                plex.toc >plex.out 2>&1
            expect_equal cdserve-profile.cdrdao-plextor-read-cd 0 "$?"
            tail -c $((90 * 2352)) plex.bin | dd conv=swab of=plex.audio 2>/dev/null
            expect_equal cdserve-profile.cdrdao-plextor-audio same \
                "$(same_bytes plex.audio plus667-d8.expected)"
            VM_SHOW_LINES=20 show cat plex.out
        else
            skip cdserve-profile.cdrdao-plextor "cdrdao is not installed on the host"
        fi
        # Past the lead-in's 150 sectors, no read.
        read_cd "$sg" -150 f8 00 2352 lead-in.raw
        expect_equal cdserve-profile.lead-in-reached 0 "$?"
        expect cdserve-profile.past-the-lead-in --match 'Logical block address out of range' -- \
            sg_raw -r 2352 "$sg" be 00 ff ff ff 69 00 00 01 f8 00 00
    else
        # minus1164-far reads all of the lead-in and lead-out, and past them
        # gives the last sector reached again.
        read_cd "$sg" $((280 + 6750 + 10)) f8 00 2352 past.raw
        expect_equal cdserve-profile.past-the-lead-out-repeats 0 "$?"
        # A data sector read as audio comes back scrambled as on the disc.
        read_cd "$sg" 5 f8 00 2352 scrambled.raw 04
        expect_equal cdserve-profile.data-as-audio-scrambled 0 "$?"
        dd if="$bin" of=data5.raw bs=2352 skip=5 count=1 2>/dev/null
        expect_equal cdserve-profile.data-as-audio-not-as-stored differ \
            "$(cmp -s scrambled.raw data5.raw && echo same || echo differ)"
    fi
    stop_server
done

# ---- plus6: the forms it takes, data read as audio, its speed -------------

serve plus6 --profile plus6 "$disc"
read -r sr sg <<<"$(nodes_of plus6 "$disc")"
if [[ -n $sr ]]; then
    # C2 in the 294-byte form only; raw and Q subchannel, no R-W.
    read_cd "$sg" 5 fa 00 2646 c2.raw
    expect_equal cdserve-profile.c2-294 0 "$?"
    expect cdserve-profile.c2-296-refused --match 'Invalid field in cdb' -- \
        sg_raw -r 2648 "$sg" be 00 00 00 00 05 00 00 01 fc 00 00
    read_cd "$sg" 5 f8 01 2448 sub.raw
    expect_equal cdserve-profile.raw-subchannel 0 "$?"
    expect cdserve-profile.rw-subchannel-refused --match 'Invalid field in cdb' -- \
        sg_raw -r 2448 "$sg" be 00 00 00 00 05 00 00 01 f8 04 00
    # A data sector read as audio, as stored, six samples early.
    read_cd "$sg" 5 f8 00 2352 as-audio.raw 04
    dd if="$bin" of=as-audio.expected iflag=skip_bytes,count_bytes skip=$((5 * 2352 - 24)) \
        count=2352 2>/dev/null
    expect_equal cdserve-profile.data-as-audio-as-is same "$(same_bytes as-audio.raw as-audio.expected)"
    # Without READ CDDA, cdrdao's Plextor driver reads no audio (and says so,
    # though it ends with status 0).
    if command -v cdrdao >/dev/null; then
        expect cdserve-profile.cdrdao-plextor-needs-read-cdda \
            --match 'Reading of audio data failed at sector 19[0-9]' -- \
            cdrdao read-cd --device "$sg" --driver plextor --datafile p6.bin p6.toc
    fi
    # Lead-out: 100 sectors, then nothing.
    read_cd "$sg" 379 f8 00 2352 lead-out.raw
    expect_equal cdserve-profile.lead-out-reached 0 "$?"
    expect cdserve-profile.past-the-lead-out --match 'Logical block address out of range' -- \
        sg_raw -r 2352 "$sg" be 00 00 00 01 7c 00 00 01 f8 00 00
    stop_server
else
    fail cdserve-profile.plus6-served "$(cat plus6.err)"
fi

# A profile of a 1x drive: 40 sectors take at least 40/75 of a second.
printf 'speed-cap 1x\n' >slow.profile
serve slow --profile slow.profile "$disc"
read -r sr sg <<<"$(nodes_of slow "$disc")"
if [[ -n $sr ]]; then
    took=$(millis dd if="$sr" of=/dev/null bs=2048 count=40 iflag=direct)
    note "40 sectors at 1x: $took ms"
    expect_equal cdserve-profile.speed-cap-paces-reads yes "$( ((took >= 530)) && echo yes || echo "no: $took ms")"
    # Page 2A's maximum and current read speeds (bytes 8-9, 14-15): 176 kB/s.
    expect cdserve-profile.speed-cap-in-page-2a --status 0 \
        --match '2a 14 ([0-9a-f]{2} ){6} 00 b0 ([0-9a-f]{2} ){4}00 b0' -- sg_modes -p 0x2a "$sg"
    stop_server
else
    fail cdserve-profile.slow-served "$(cat slow.err)"
fi

# ---- damage: sectors that fail, or fail first -------------------------------

printf '%s\n' '16 unreadable reads-on-try 2' '17 unreadable' '30 slow 1500' '230 unreadable' \
    >errors.damage
serve errors --damage errors.damage "$disc"
read -r sr sg <<<"$(nodes_of errors "$disc")"
if [[ -n $sr ]]; then
    # rawgrab tries each sector three times: 16 is read on its second try.
    mkdir -p rawgrab && (cd rawgrab && timeout "$limit" rawgrab "$sr" >out 2>err)
    tr '\r' '\n' <rawgrab/out >rawgrab/lines
    expect cdserve-profile.rawgrab-second-try --match '^read 00:02:16/00:02:17 ok' \
        --match '^read 00:02:17/00:02:18 error' -- cat rawgrab/lines
    dd if=rawgrab/sector.dat of=sector16.read bs=2352 skip=16 count=1 2>/dev/null
    dd if="$discs/first150.dat" of=sector16.expected bs=2352 skip=16 count=1 2>/dev/null
    expect_equal cdserve-profile.rawgrab-second-try-bytes same \
        "$(same_bytes sector16.read sector16.expected)"
    took=$(millis dd if="$sr" of=/dev/null bs=2048 skip=30 count=1 iflag=direct)
    expect_equal cdserve-profile.slow-sector yes "$( ((took >= 1500)) && echo yes || echo "no: $took ms")"
    if command -v cdparanoia >/dev/null; then
        timeout "$limit" cdparanoia -e -d "$sr" 3 track3.wav >paranoia.out 2>&1
        expect cdserve-profile.cdparanoia-reports-the-unreadable-sector \
            --match 'scsi_read error: sector=230 ' --match 'Sense key: 3 ASC: 11 ASCQ: 5' \
            -- cat paranoia.out
        VM_SHOW_LINES=12 show sh -c "grep -v '\[read\]\|\[verify\]\|\[wrote\]\|\[overlap\]' paranoia.out"
    fi
    stop_server
else
    fail cdserve-profile.errors-served "$(cat errors.err)"
fi

# ---- bad bytes: the C2 pointers readom counts ------------------------------

printf '%s\n' '3 bad-bytes 0..9' '7 bad-bytes spread 20' '250 bad-bytes 100 200 300' >c2.damage
serve c2 --damage c2.damage "$disc"
read -r sr sg <<<"$(nodes_of c2 "$disc")"
if [[ -n $sr ]]; then
    if command -v readom >/dev/null; then
        expect cdserve-profile.readom-c2scan --match 'C2 errors total: 33 bytes in 3 sectors' \
            -- readom dev="$sg" -c2scan
    else
        skip cdserve-profile.readom-c2scan "readom is not installed on the host (package wodim)"
    fi
    stop_server
else
    fail cdserve-profile.c2-served "$(cat c2.err)"
fi

# A drive that puts the C2 block error byte after the pointers, and reads
# zeros past a reach of two sectors into the lead-out.
printf '%s\n' 'c2-block-error last' 'lead-out 2' 'past-reach zeros' >last.profile
serve last --profile last.profile --damage c2.damage "$disc"
read -r sr sg <<<"$(nodes_of last "$disc")"
if [[ -n $sr ]]; then
    # Sector 3's bytes 0 to 9 bad: pointers FF C0 first, the block error
    # byte (their OR) and its pad last.
    read_cd "$sg" 3 fc 00 2648 last.raw
    expect_equal cdserve-profile.c2-block-error-last "ff c0 ff 00" \
        "$(od -A n -t x1 -j 2352 -N 2 last.raw | xargs) $(od -A n -t x1 -j 2646 -N 2 last.raw | xargs)"
    read_cd "$sg" 285 f8 00 2352 zeros.raw
    status=$?
    head -c 2352 /dev/zero >zero.raw
    expect_equal cdserve-profile.past-reach-gives-zeros "0 same" "$status $(same_bytes zeros.raw zero.raw)"
    stop_server
else
    fail cdserve-profile.last-served "$(cat last.err)"
fi

# ---- the round trip: served damaged, dumped with C2, repaired ----------------
# Bursts of 200 and 256 bytes, which no repair finds without pointers, 64
# bytes spread, and a sector that reads on its second try.

printf '%s\n' '5 bad-bytes 16..215' '12 unreadable reads-on-try 2' '20 bad-bytes spread 64' \
    '30 bad-bytes 1000..1255' >trip.damage
serve trip --damage trip.damage "$disc"
read -r sr sg <<<"$(nodes_of trip "$disc")"
if [[ -n $sr ]]; then
    : >dump.bin
    : >dump.c2
    unread=0
    for ((lba = 0; lba < 280; lba++)); do
        for try in 1 2 3; do
            read_cd "$sg" $lba fa 00 2646 one.raw && break
        done
        [[ -s one.raw ]] || unread=$((unread + 1))
        head -c 2352 one.raw >>dump.bin
        tail -c 294 one.raw >>dump.c2
        rm -f one.raw
    done
    expect_equal cdserve-profile.round-trip-every-sector-dumped "0 $(stat -c %s "$bin")" \
        "$unread $(stat -c %s dump.bin)"
    expect_equal cdserve-profile.round-trip-dump-is-damaged differ \
        "$(cmp -s dump.bin "$bin" && echo same || echo differ)"
    # The dump's sheet: the disc's own, naming the dump.
    sed 's/disc\.bin/dump.bin/' "$disc" >dump.cue
    mkdir -p bare && cp dump.bin dump.cue bare/
    expect cdserve-profile.round-trip-without-pointers-cannot --status 2 -- \
        eccsweep --check bare/dump.cue
    expect cdserve-profile.round-trip-eccsweep --status 1 \
        --match '^ +1 +Mode 1 +40 +37 +3 +0 +0$' \
        -- eccsweep -o fixed.cue dump.cue
    expect_equal cdserve-profile.round-trip-gives-the-image same "$(same_bytes fixed.bin "$bin")"
    stop_server
else
    fail cdserve-profile.trip-served "$(cat trip.err)"
fi
