# Checks of the ringsum cases: the aperture table is written under a
# temporary name until the run succeeds; none may be left in the work folder.
leftover=$(ls -A | grep '\.part$' || true)
if [ -n "$leftover" ]; then
  echo "left behind: $leftover"
  exit 1
fi
