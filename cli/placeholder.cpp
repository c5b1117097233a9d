namespace btm_cli {}
