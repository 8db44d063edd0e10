# Cost of one round trip against payload size, log-log.
#   gnuplot -e "data='curve.dat'; out='latest.png'" plot.gp
# The last line of the data holds the gate floor and the spin hand-off (µs).
set terminal pngcairo size 1200,800 enhanced font 'DejaVu Sans,11'
set output out
set logscale xy
set grid xtics ytics lc rgb '#dddddd'
set xlabel 'payload size (bytes of its serialize() form), passed as argument and returned'
set ylabel 'time per job, median over rounds; bars p10–p90'
set title 'One job carrying a payload there and back: brenvix, a pipe worker, serialize alone'
set key bottom right box opaque
set xtics ('1 KiB' 1024, '10 KiB' 10240, '100 KiB' 102400, '1 MiB' 1048576, '10 MiB' 10485760)
set ytics ('100 ns' 0.1, '1 µs' 1, '10 µs' 10, '100 µs' 100, '1 ms' 1e3, '10 ms' 1e4, '100 ms' 1e5, '1 s' 1e6)
set xrange [700:1.6e7]
set yrange [0.1:2e6]
floors = system(sprintf("tail -n1 '%s'", data))
gate = real(word(floors, 1))
spin = real(word(floors, 2))
titles = 'brenvix-string brenvix-list brenvix-hash pipe-string pipe-list pipe-hash serialize-string serialize-list serialize-hash'
colour(i) = i < 3 ? '#1b6ac9' : (i < 6 ? '#d1495b' : '#66a182')
point(i) = 5 + 2 * (i % 3)
dash(i) = 1 + (i % 3)
plot for [i=0:8] data index i using 1:2:3:4 with yerrorlines lw 2 dt dash(i) pt point(i) ps 1.2 lc rgb colour(i) \
        title word(titles, i + 1), \
     gate with lines lw 1 dt 3 lc rgb '#333333' title 'gate floor: token round trip through src/gate', \
     spin with lines lw 1 dt 2 lc rgb '#999999' title 'spin hand-off (prototype in bench/gate\_floor.cpp)'
