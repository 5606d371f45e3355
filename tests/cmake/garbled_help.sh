#!/bin/sh
# A program that ends well but prints no help screen of veldcast.
echo "Segmentation fault handler installed"
exit 0
