// Only here so that the shared precompiled test headers have a target that builds them.
