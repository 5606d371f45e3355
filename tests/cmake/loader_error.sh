#!/bin/sh
# What the dynamic loader prints for a program whose C++ runtime is missing.
echo "veldcast: error while loading shared libraries: libstdc++.so.6: cannot open shared object file: No such file or directory" >&2
exit 127
