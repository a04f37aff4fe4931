/*
 * Starts the program with the feature modules' hooks plugged in.
 */
#include "main/feature_setup.hpp"
#include "main/startup.hpp"

int main() { return quorin::run_application(quorin::feature_setup_hooks()); }
