# Draws the data files of `tessamere_bench --plot` as SVG files.
#   gnuplot -e "data='DIR'; out='docs'" bench/plots.gp
set terminal svg size 860,520 dynamic font "sans,12" background "#ffffff"
set termoption noenhanced
set logscale xy
set grid
set key top left
set xlabel "file size"
set xtics ("4 KiB" 4096, "64 KiB" 65536, "1 MiB" 1048576, "16 MiB" 16777216, "256 MiB" 268435456, "1 GiB" 1073741824)
set format y "%.0e"
set ylabel "seconds per call (median)"

set output out."/plot-read-item.svg"
set title "ReadIniItemData, key absent (full scan)"
plot data."/read-item.dat" using 1:2 with linespoints title "floor: 64 KiB reads + memchr per line", \
     "" using 1:3 with linespoints title "Tessamere ReadIniItemData", \
     "" using 1:4 with linespoints title "inih ini_parse", \
     "" using 1:5 with linespoints title "SimpleIni LoadFile + GetValue"

set output out."/plot-read-batch.svg"
set title "ReadIniData, 1,000 keys spread over the file, in file order"
plot data."/read-batch.dat" using 1:2 with linespoints title "floor: block scan + echo writes", \
     "" using 1:3 with linespoints title "Tessamere ReadIniData", \
     "" using 1:4 with linespoints title "inih, one parse"

set output out."/plot-write-item.svg"
set title "WriteIniItemData, the middle key"
plot data."/write-item.dat" using 1:2 with linespoints title "floor: read + temporary write + fsync + rename", \
     "" using 1:3 with linespoints title "Tessamere WriteIniItemData", \
     "" using 1:4 with linespoints title "SimpleIni LoadFile + SetValue + SaveFile (no fsync)"

set output out."/plot-write-all.svg"
set title "WriteIniData, every line of the file"
plot data."/write-all.dat" using 1:2 with linespoints title "floor: temporary write + fsync + rename + echo writes", \
     "" using 1:3 with linespoints title "Tessamere WriteIniData", \
     "" using 1:4 with linespoints title "SimpleIni SetValue + SaveFile (no fsync, no echo)"

set output out."/plot-memory.svg"
set title "Peak resident memory growth of one call"
set ylabel "KiB above the process before the call"
set format y "%g"
plot data."/memory.dat" using 1:2 with linespoints title "ReadIniItemData", \
     "" using 1:3 with linespoints title "ReadIniData", \
     "" using 1:4 with linespoints title "WriteIniItemData (a new key)", \
     "" using 1:5 with linespoints title "WriteIniData (the file's own lines)"
