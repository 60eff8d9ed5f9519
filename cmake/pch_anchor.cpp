// The one source of the targets that own a precompiled header
// (cmake/helpers.cmake); the header itself is all they build.
