#!/bin/bash
# Grey and colour magazine pages made like flatbed scans, for real_pages.py.
#
#   bench/pageseg/grey_scans.sh BUILD_DIR OUT_DIR [--without LIST] [--skew DEG]
#
# Renders the clean 300-dpi magazine and magazine-two pages of seeds 0 to 5
# (pageseg_eval --write) and puts each through what a flatbed does to a
# printed page: print spread into grey edges, the reverse page showing
# through mirrored and faint, paper a little off white (yellowish in
# colour), light falling off towards the spine, the sheet turned on the
# glass with the lid's dark shadow square with the frame on one or two
# sides, optical blur, sensor noise and JPEG. Writes OUT_DIR/PAGE.jpg (or
# .png) and PAGE.txt. Every page's conditions come from the table below, and
# the noise from its own seed, so the same call gives the same pages.
#
# --without LIST leaves conditions out (comma-separated: skew, border, show,
# light, colour, jpeg) to see which one costs the words; --skew DEG turns
# every page by DEG instead of its own angle.
set -euo pipefail

if [ $# -lt 2 ]; then
    sed -n '2,17p' "$0" >&2
    exit 2
fi
build=$1
out=$2
shift 2
without=","
fixed_skew=""
while [ $# -gt 0 ]; do
    case $1 in
        --without) without=",$2,"; shift 2 ;;
        --skew) fixed_skew=$2; shift 2 ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done
has() { [[ $without != *",$1,"* ]]; }

mkdir -p "$out"
src=$(mktemp -d)
trap 'rm -rf "$src"' EXIT
for layout in magazine magazine-two; do
    "$build/bin/pageseg_eval" --seeds 6 --layout "$layout" --condition "clean 300" \
        --write "$src" >/dev/null
done

# layout seed | skew (degrees, positive clockwise) | dark border sides
# (l t r b) and width in px: a lid's shadow (40 to 90) or the glass beyond
# a page smaller than it (150 to 240) | show-through grey of the reverse's
# ink | spine side (l or r, - for even light) and its light | colour | JPEG
# quality (0: PNG)
pages="
magazine     0 -2.4 lt 70  215 l 0.80 1 75
magazine-two 0  1.6 b  220 205 - 1.00 0 80
magazine     1  2.8 l  90  -   r 0.84 0 70
magazine-two 1 -1.1 tl 180 225 l 0.86 1 85
magazine     2  0.7 -  0   210 - 1.00 1 72
magazine-two 2 -2.9 lb 80  220 r 0.82 0 0
magazine     3 -1.7 t  45  -   l 0.88 0 78
magazine-two 3  2.2 rb 200 200 - 1.00 1 70
magazine     4  1.2 t  240 230 r 0.80 1 82
magazine-two 4 -0.5 -  0   -   l 0.85 0 75
magazine     5  3.0 lt 60  212 - 1.00 0 0
magazine-two 5 -2.0 b  160 222 r 0.83 1 80
"

W=2481
H=3507
pad=40
echo "$pages" | while read -r layout seed skew sides bw show spine light colour quality; do
    [ -z "$layout" ] && continue
    stem=$src/${layout}_clean_300_$seed
    other=magazine-two
    [ "$layout" = magazine-two ] && other=magazine
    back=$src/${other}_clean_300_$seed.png
    name=grey_${layout}_$seed
    has skew || skew=0
    [ -n "$fixed_skew" ] && skew=$fixed_skew
    has border || sides=-
    has show || show=-
    has light || spine=-
    has colour || colour=0
    has jpeg || quality=0
    if [ "$colour" = 1 ]; then
        paper='rgb(249,243,226)'
        ink='rgb(38,32,30)'
    else
        paper='gray(245)'
        ink='gray(30)'
    fi
    args=("$stem.png" -colorspace sRGB -type TrueColor -blur 0x0.6 +level-colors "$ink,white")
    if [ "$show" != - ]; then
        # The reverse's print seen through the sheet: mirrored, diffused.
        args+=(\( "$back" -flop -blur 0x1.5 +level-colors "gray($show),white" \)
               -compose multiply -composite)
    fi
    args+=(\( -size ${W}x$H "xc:$paper" \) -compose multiply -composite)
    if [ "$spine" != - ]; then
        # Light falls off over the half of the page towards the spine.
        dark=$(awk -v l="$light" 'BEGIN { printf "%d", 255 * l }')
        # (turned a quarter clockwise, the gradient's top is at the right)
        grad=(-size $((H))x$((W / 2)) "gradient:white-gray($dark)" -rotate 90)
        [ "$spine" = r ] && grad=(-size $((H))x$((W / 2)) "gradient:gray($dark)-white" -rotate 90)
        gx=0
        [ "$spine" = r ] && gx=$((W / 2))
        args+=(\( -size ${W}x$H xc:white \( "${grad[@]}" \) -geometry +$gx+0 -compose over
               -composite \) -compose multiply -composite)
    fi
    # The sheet on the glass, the frame reaching past it by the border's
    # width on the border's sides: the lid's grey round it, turned.
    pl=$pad pt=$pad pr=$pad pb=$pad
    if [ "$sides" != - ]; then
        [[ $sides == *l* ]] && pl=$((pad + bw))
        [[ $sides == *t* ]] && pt=$((pad + bw))
        [[ $sides == *r* ]] && pr=$((pad + bw))
        [[ $sides == *b* ]] && pb=$((pad + bw))
    fi
    fw=$((W + pl + pr))
    fh=$((H + pt + pb))
    args+=(-background 'gray(232)' -gravity NorthWest -extent ${fw}x$fh-$pl-$pt +gravity
           -virtual-pixel background -distort SRT "$skew" +repage)
    if [ "$sides" != - ]; then
        # The dark beyond the sheet, square with the frame, its inner edge soft.
        mask=(-size ${fw}x$fh xc:white -fill black)
        [[ $sides == *l* ]] && mask+=(-draw "rectangle 0,0 $((bw - 1)),$((fh - 1))")
        [[ $sides == *t* ]] && mask+=(-draw "rectangle 0,0 $((fw - 1)),$((bw - 1))")
        [[ $sides == *r* ]] && mask+=(-draw "rectangle $((fw - bw)),0 $((fw - 1)),$((fh - 1))")
        [[ $sides == *b* ]] && mask+=(-draw "rectangle 0,$((fh - bw)) $((fw - 1)),$((fh - 1))")
        mask+=(-blur 0x4 +level-colors 'gray(48),white')
        args+=(\( "${mask[@]}" \) -compose multiply -composite)
    fi
    args+=(-blur 0x1 -seed $((seed * 2 + 7)) -attenuate 0.35 +noise Gaussian)
    [ "$colour" = 1 ] || args+=(-colorspace Gray -type Grayscale)
    args+=(+repage)
    if [ "$quality" = 0 ]; then
        convert "${args[@]}" -depth 8 -define png:exclude-chunks=date,time "$out/$name.png"
    else
        convert "${args[@]}" -quality "$quality" -sampling-factor 2x2 "$out/$name.jpg"
    fi
    cp "$stem.txt" "$out/$name.txt"
done
