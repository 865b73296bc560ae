#!/bin/sh
# greet.sh: says hello to the user, by name.
name=${1:-$USER}   # the first argument, else the login name
echo "Hello, $name!"   # inside quotes a $ is text
echo 'Bye for now.'
