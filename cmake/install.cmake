# Installation, the CMake package config and CPack packages.
