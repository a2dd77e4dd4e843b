echo hello from the shell
