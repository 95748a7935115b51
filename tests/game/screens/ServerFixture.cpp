// The reference-server fixture of the server tests, compiled into this test program too (each test
// folder is one program).
#include "tests/server/ServerFixture.cpp"
