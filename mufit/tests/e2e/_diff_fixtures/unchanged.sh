# The profile files and libraries of the run are as they were written.
sha1sum --quiet -c fixtures.sha1
