// Only here so that the shared precompiled core headers have a target that builds them.
