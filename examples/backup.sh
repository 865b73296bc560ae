#!/bin/sh
# Copies the notes to the backup disk, each day into a seperate folder.
day=$(date +%F)
mkdir -p "/media/backup/$day" && cp notes.txt "/media/backup/$day/"
echo "The backup disk has recieved the notes."
