# Draws typical-lines.dat of `tessamere_bench --plot-lines` as an SVG file.
#   gnuplot -e "data='DIR'; out='docs'" bench/plot-lines.gp
set terminal svg size 860,520 dynamic font "sans,12" background "#ffffff"
set termoption noenhanced
set logscale xy
set grid
set key top left
set xlabel "lines before the key (the header counted)"
set xtics ("1" 1, "10" 10, "100" 100, "1,000" 1000, "10,000" 10000)
set format y "%.0e"
set ylabel "seconds per call (median)"

set output out."/plot-typical-lines.svg"
set title "ReadIniItemData, the key after N lines, echo to /dev/null"
plot data."/typical-lines.dat" using 1:2 with linespoints title "floor: 64 KiB reads + memchr per line, one echo write", \
     "" using 1:3 with linespoints title "same guarantees floor: + O_NONBLOCK, fstat, SIGPIPE mask, stdio echo + flush", \
     "" using 1:4 with linespoints title "Tessamere ReadIniItemData"
