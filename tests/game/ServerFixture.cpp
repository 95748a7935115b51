// The reference-server fixture of the server tests, compiled once into the game layer's test program
// too (the net, rewards and screen tests start real servers with it).
#include "tests/server/ServerFixture.cpp"
