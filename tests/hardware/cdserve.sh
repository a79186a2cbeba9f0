# cdserve in the emulated PC: the mixed-mode disc (a data track and two audio
# tracks, the second with a pregap, a catalogue number and an ISRC) and the
# demo disc served as drives of the kernel, read by the kernel and by peers,
# each result set beside the image's own bytes.
discs=$VM_DATA/discs
iso=$VM_DATA/demo.iso
limit=$VM_CHECK_TIMEOUT

. "$VM_DATA/cdserve-serve.sh"

serve first "$discs/disc.cue" "$iso"
first_pid=$served_pid
expect_equal cdserve.two-drives-attached 2 "$(grep -c ' -> /dev/sr[0-9]* /dev/sg[0-9]*$' first.out)"
show cat first.out first.err
read -r sr sg <<<"$(nodes_of first "$discs/disc.cue")"
read -r iso_sr iso_sg <<<"$(nodes_of first "$iso")"
note "mixed disc: $sr $sg; demo disc: $iso_sr $iso_sg"
[[ -n $sr && -n $iso_sr ]] || { fail cdserve.nodes "no nodes in cdserve's lines"; exit 1; }

# ---- the kernel ---------------------------------------------------------

check cdserve.sr-reads-the-capabilities-page \
    sh -c "dmesg | grep -E '\[${sr#/dev/}\] scsi3-mmc drive'"
expect cdserve.no-scsi1-drive --no-match "\[${sr#/dev/}\] scsi-1 drive" -- dmesg
VM_SHOW_LINES=4 show sh -c "dmesg | grep -E '${sr#/dev/}|${iso_sr#/dev/}'"
expect cdserve.sg_inq --status 0 --match 'cd/dvd' --match 'CDKIT' --match 'IMAGE DRIVE' -- sg_inq "$sg"
expect cdserve.sg_inq-serial --status 0 --match 'Unit serial number: CDSERVE' -- sg_inq -p 0x80 "$sg"
# LIO raises a unit attention of its own when a LUN appears beside another.
sg_turs "$sg" >/dev/null 2>&1
expect cdserve.sg_readcap --status 0 --match 'Last LBA=279' --match 'Logical block length=2048' -- sg_readcap "$sg"
expect cdserve.cdrom-info --match "drive name:.*${sr#/dev/}" -- cat /proc/sys/dev/cdrom/info
VM_SHOW_LINES=20 show cat /proc/sys/dev/cdrom/info
if command -v cdrom_id >/dev/null; then
    expect cdserve.cdrom_id --status 0 --match 'ID_CDROM=1' --match 'ID_CDROM_MEDIA_CD=1' \
        --match 'ID_CDROM_MEDIA_TRACK_COUNT=3' --match 'ID_CDROM_MEDIA_TRACK_COUNT_AUDIO=2' \
        --match 'ID_CDROM_MEDIA_TRACK_COUNT_DATA=1' -- cdrom_id "$sr"
else
    skip cdserve.cdrom_id "cdrom_id is not installed on the host (package udev)"
fi

# ---- user data: dd and the ISO 9660 file system ---------------------------

dd if="$sr" of=track01.read bs=2048 count=40 2>/dev/null
expect_equal cdserve.dd-data-track same "$(same_bytes track01.read "$discs/track01.data")"
dd if="$iso_sr" of=demo.read bs=65536 2>/dev/null
expect_equal cdserve.dd-demo-disc same "$(same_bytes demo.read "$iso")"
mkdir -p /mnt/demo
if mount -t iso9660 -o ro "$iso_sr" /mnt/demo 2>mount.err; then
    differ=0
    for file in "$VM_DATA"/demo/*; do
        cmp -s "$file" "/mnt/demo/$(basename "$file")" || differ=$((differ + 1))
    done
    expect_equal cdserve.mounted-files-equal "0 $(ls "$VM_DATA"/demo | wc -l)" \
        "$differ $(ls /mnt/demo | wc -l)"
    umount /mnt/demo
else
    fail cdserve.mount "mount -t iso9660 $iso_sr: $(cat mount.err)"
fi

# ---- rawgrab through the kernel: the drive path and the ASPI address -------

rawgrab_checks() {
    local name=$1 device=$2 status
    mkdir -p "$name" && cd "$name" || return
    timeout "$limit" rawgrab "$device" >out 2>err
    status=$?
    expect_equal "cdserve.$name-status" 0 "$status"
    expect_equal "cdserve.$name-150-sectors-read" 150 "$(tr '\r' '\n' <out | grep -c ' ok \[ ')"
    expect_equal "cdserve.$name-sector.dat" same "$(same_bytes sector.dat "$discs/first150.dat")"
    expect_equal "cdserve.$name-sector.sub" same "$(same_bytes sector.sub "$discs/first150.sub")"
    cd ..
}
rawgrab_checks rawgrab-path "$sr"
address=$(basename "$(readlink -f "/sys/class/scsi_generic/${sg#/dev/}/device")")
IFS=: read -r host _ target _ <<<"$address"
note "the mixed disc's SCSI address: $address"
rawgrab_checks rawgrab-aspi "$host.$target"
sg_raw -r 2448 -o one.raw "$sg" b9 00 00 00 02 00 00 02 01 f8 01 00 >/dev/null 2>&1
head -c 2352 "$discs/first150.dat" >one.expected
head -c 96 "$discs/first150.sub" >>one.expected
expect_equal cdserve.sg_raw-read-cd-msf same "$(same_bytes one.raw one.expected)"

# ---- peers: cdrdao, cd-info, cdparanoia ------------------------------------

if command -v cdrdao >/dev/null; then
    timeout "$limit" cdrdao read-cd --device "$sg" --read-subchan rw_raw --datafile x.bin x.toc \
        >cdrdao.out 2>&1
    expect_equal cdserve.cdrdao-read-cd 0 "$?"
    expect_equal cdserve.cdrdao-tracks "MODE1 RW_RAW,AUDIO RW_RAW,AUDIO RW_RAW" \
        "$(grep '^TRACK ' x.toc | cut -d' ' -f2- | paste -sd,)"
    expect cdserve.cdrdao-catalog --match 'CATALOG "0123456789012"' -- cat x.toc
    # Each record holds a sector's data, then its 96 bytes of subchannel: 2048
    # bytes of user data for the data track, 2352 for the audio tracks (the
    # pregap, all zeros, written as ZERO and not stored).
    : >x.main
    for ((i = 0; i < 40; i++)); do
        dd if=x.bin bs=2144 skip=$i count=1 2>/dev/null | head -c 2048 >>x.main
    done
    expect_equal cdserve.cdrdao-data-track-equals-the-image same \
        "$(same_bytes x.main "$discs/track01.data")"
    : >x.audio
    for ((i = 0; i < 90; i++)); do
        dd if=x.bin bs=2448 count=1 iflag=skip_bytes skip=$((85760 + i * 2448)) 2>/dev/null |
            head -c 2352 >>x.audio
    done
    # cdrdao keeps audio samples most significant byte first.
    dd if=x.audio of=x.swapped conv=swab 2>/dev/null && mv x.swapped x.audio
    cat "$discs/track02.audio" "$discs/track03.audio" >audio.expected
    expect_equal cdserve.cdrdao-audio-tracks-equal-the-image same "$(same_bytes x.audio audio.expected)"
    # cdrdao's dump, served again: the same first sectors and subchannel.
    serve again x.toc
    read -r again_sr again_sg <<<"$(nodes_of again x.toc)"
    if [[ -n $again_sr ]]; then
        rawgrab_checks rawgrab-cdrdao-dump "$again_sr"
        # An audio sector of the dump, its samples back in a drive's order.
        sg_raw -r 2352 -o again.audio "$again_sg" be 04 00 00 00 be 00 00 01 10 00 00 >/dev/null 2>&1
        head -c 2352 "$discs/track02.audio" >again.expected
        expect_equal cdserve.cdrdao-dump-audio same "$(same_bytes again.audio again.expected)"
    else
        fail cdserve.cdrdao-dump-served "$(cat again.err)"
    fi
    kill -INT "$served_pid"
    wait "$served_pid"
    expect_equal cdserve.second-server-ends 0 "$?"
    VM_SHOW_LINES=30 show cat x.toc
else
    skip cdserve.cdrdao "cdrdao is not installed on the host"
fi

if command -v cd-info >/dev/null; then
    expect cdserve.cd-info --match ' 1: 00:02:00 +000000 data' --match ' 2: 00:04:40 +000190 audio' \
        --match ' 3: 00:04:70 +000220 audio' --match '170: 00:05:55 +000280 leadout' \
        -- cd-info --no-cddb --no-device-info --cdrom-device="$sr"
else
    skip cdserve.cd-info "cd-info is not installed on the host (package libcdio-utils)"
fi

if command -v cdparanoia >/dev/null; then
    mkdir -p rip && (cd rip && timeout "$limit" cdparanoia -q -d "$sr" -B >/dev/null 2>&1)
    for t in 02 03; do
        tail -c +45 "rip/track$t.cdda.wav" >"rip/track$t.pcm" 2>/dev/null
        expect_equal "cdserve.cdparanoia-track-$t" same \
            "$(same_bytes "rip/track$t.pcm" "$discs/track$t.audio")"
    done
else
    skip cdserve.cdparanoia "cdparanoia is not installed on the host"
fi

# ---- our other drive programs on the served drive --------------------------

mkdir -p pull && (cd pull && timeout "$limit" blockpull "$sr" rec 0 3 >../pull.out 2>&1)
head -c 2352 "$discs/track01.data" >pull.expected
expect_equal cdserve.blockpull-files "4 same" \
    "$(ls pull | wc -l) $(same_bytes pull/rec\[0000\].dat pull.expected)"
expect cdserve.spintime --status 0 --match $'^N SEC\t0\t1\t2' --match $'^time\t[0-9]+\t[0-9]+\t[0-9]+' \
    -- spintime "$sr" 0, 20, 3
expect cdserve.traylatch-lock --status 0 --match 'LOCK drive .*\+OK' -- traylatch "$sr" +
expect cdserve.locked-tray-refuses-eject --match 'Medium removal prevented' -- \
    sg_raw -v "$sg" 1b 00 00 00 02 00
expect cdserve.traylatch-unlock --status 0 --match 'UNLOCK drive .*\+OK' -- traylatch "$sr" -
expect cdserve.trayjuggle --status 0 -- trayjuggle "$sr" 2
show sg_turs "$sg"
dd if="$sr" of=after.read bs=2048 count=40 2>/dev/null
expect_equal cdserve.reads-after-the-tray-moved same "$(same_bytes after.read "$discs/track01.data")"

# ---- a CD-Extra: the kernel finds the file system of the last session -------
# As a cue sheet, as CloneCD keeps it, and as Nero, Alcohol and DiscJuggler
# images; checks of the other forms are named with -clonecd, -nrg, -mds and
# -cdi. Alcohol and DiscJuggler images keep no CD-Text.

for extra in extra.cue extra.ccd nrg/extra.nrg mds/extra.mds cdi/extra.cdi; do
    case $extra in
        *.ccd) form=-clonecd ;;
        */*) form=-${extra%%/*} ;;
        *) form= ;;
    esac
    text=()
    case $form in
        -mds | -cdi) ;;
        *) text=(--match 'TITLE: Extra Disc' --match 'PERFORMER: The Testers'
            --match 'TITLE: First Song' --match 'TITLE: Second Song') ;;
    esac
    serve extra "$discs/$extra"
    read -r extra_sr extra_sg <<<"$(nodes_of extra "$discs/$extra")"
    if [[ -n $extra_sr ]]; then
        mkdir -p /mnt/extra
        if mount -t iso9660 -o ro "$extra_sr" /mnt/extra 2>extra-mount.err; then
            expect_equal "cdserve.cd-extra-mounts-the-last-session$form" same \
                "$(same_bytes /mnt/extra/* "$discs/extra/HELLO.TXT")"
            umount /mnt/extra
        else
            fail "cdserve.cd-extra-mount$form" "mount -t iso9660 $extra_sr: $(cat extra-mount.err)"
        fi
        # Two sessions: session 2 holds track 3, its index 1 at LBA 11700.
        expect "cdserve.cd-extra-sessions$form" --status 0 --match '00 0a 01 02 00 14 03 00 +00 00 2d b4' \
            -- sg_raw -r 12 "$extra_sg" 43 00 01 00 00 00 00 00 0c 00
        if command -v cd-info >/dev/null; then
            expect "cdserve.cd-extra-cd-info$form" --match ' 1: 00:02:00 +000000 audio' \
                --match ' 2: 00:04:00 +000150 audio' \
                --match ' 3: 02:38:00 +011700 data' --match '170: 02:40:24 +011874 leadout' \
                --match 'CD-Plus/Extra' --match 'session #2 starts at track +3, LSN: 11700' \
                "${text[@]}" -- cd-info --no-cddb --no-device-info --cdrom-device="$extra_sr"
        fi
        # The CD-Text as cdrdao reads it from the lead-in of session 1.
        if command -v cdrdao >/dev/null && ((${#text[@]})); then
            timeout "$limit" cdrdao read-toc --device "$extra_sg" extra.toc >extra-cdrdao.out 2>&1
            expect "cdserve.cd-extra-cdrdao-cd-text$form" --match 'TITLE "Extra Disc"' \
                --match 'PERFORMER "The Testers"' --match 'TITLE "First Song"' \
                --match 'TITLE "Second Song"' -- cat extra.toc
        fi
        kill -INT "$served_pid"
        wait "$served_pid"
    else
        fail "cdserve.cd-extra-served$form" "$(cat extra.err)"
    fi
done

# ---- the mixed disc as Nero, Alcohol and DiscJuggler images -----------------
# Each read as its cue sheet is: the data track's user data, the audio
# tracks' samples, and the tracks cd-info and cdrdao find.

serve burners "$discs/nrg/disc.nrg" "$discs/mds/disc.mds" "$discs/cdi/disc.cdi"
for image in nrg/disc.nrg mds/disc.mds cdi/disc.cdi; do
    kind=${image%%/*}
    read -r b_sr b_sg <<<"$(nodes_of burners "$discs/$image")"
    if [[ -z $b_sr ]]; then
        fail "cdserve.$kind-served" "$(cat burners.err)"
        continue
    fi
    dd if="$b_sr" of="$kind.data" bs=2048 count=$(($(stat -c %s "$discs/track01.data") / 2048)) \
        2>/dev/null
    expect_equal "cdserve.$kind-data-track" same "$(same_bytes "$kind.data" "$discs/track01.data")"
    if command -v cdparanoia >/dev/null; then
        cdparanoia -q -d "$b_sr" 2-3 "$kind.wav" >/dev/null 2>&1
        cat "$discs/track02.audio" "$discs/track03.audio" >audio.expected
        tail -c +45 "$kind.wav" >"$kind.audio"
        expect_equal "cdserve.$kind-cdparanoia" same "$(same_bytes "$kind.audio" audio.expected)"
    fi
    if command -v cd-info >/dev/null; then
        expect "cdserve.$kind-cd-info" --match ' 1: 00:02:00 +000000 data' \
            --match ' 2: 00:04:40 +000190 audio' --match ' 3: 00:04:70 +000220 audio' \
            --match '170: 00:05:55 +000280 leadout' \
            -- cd-info --no-cddb --no-device-info --cdrom-device="$b_sr"
    fi
    if command -v cdrdao >/dev/null; then
        timeout "$limit" cdrdao read-toc --device "$b_sg" "$kind.toc" >"$kind-cdrdao.out" 2>&1
        expect_equal "cdserve.$kind-cdrdao-tracks" "MODE1,AUDIO,AUDIO" \
            "$(grep '^TRACK ' "$kind.toc" | cut -d' ' -f2- | paste -sd,)"
    fi
done
kill -INT "$served_pid"
wait "$served_pid"

# ---- CHDs of the mixed disc: a CHD and a child of it ---------------------

if [[ -f $discs/disc.chd && -f $discs/child.chd ]]; then
    serve chd "$discs/disc.chd" "$discs/child.chd"
    for chd in disc child; do
        read -r chd_sr chd_sg <<<"$(nodes_of chd "$discs/$chd.chd")"
        if [[ -z $chd_sr ]]; then
            fail "cdserve.chd-$chd-served" "$(cat chd.err)"
            continue
        fi
        dd if="$chd_sr" of="$chd.read" bs=2048 count=40 2>/dev/null
        expect_equal "cdserve.chd-$chd-dd-data-track" same "$(same_bytes "$chd.read" "$discs/track01.data")"
        # The sectors as rawgrab reads them; a CHD keeps no catalogue or
        # ISRC, so the subchannel is the drive's own and not compared.
        mkdir -p "rawgrab-$chd" && (cd "rawgrab-$chd" && timeout "$limit" rawgrab "$chd_sr" >out 2>err)
        expect_equal "cdserve.chd-$chd-rawgrab-sector.dat" same \
            "$(same_bytes "rawgrab-$chd/sector.dat" "$discs/first150.dat")"
    done
    kill -INT "$served_pid"
    wait "$served_pid"
else
    skip cdserve.chd "chdman is not installed on the host (package mame-tools)"
fi

# ---- errors, and the end -----------------------------------------------------

expect cdserve.refuses-a-file-that-is-no-image --status 1 --match '^-ERR: .*track01.data is no disc image' \
    -- cdserve "$discs/track01.data"
kill -INT "$first_pid"
wait "$first_pid"
expect_equal cdserve.ends-on-a-signal 0 "$?"
expect_equal cdserve.drives-gone "" "$(ls /sys/kernel/config/target/core 2>/dev/null | grep user_)"
expect_equal cdserve.nodes-gone "absent" "$([[ -e $sr || -e $iso_sr ]] && echo present || echo absent)"
