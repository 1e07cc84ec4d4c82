// configuration tests
