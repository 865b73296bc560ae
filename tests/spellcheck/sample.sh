#!/bin/sh
# → Grets the user by name.
greting=$1   # a variable name is code, never checked
echo "Helo, you have one mesage"
echo "Total in US dollars:" $
echo $greting   # the ending is reched
