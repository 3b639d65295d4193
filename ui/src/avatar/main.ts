// Avatar window entry. The stage program replaces this placeholder.
document.documentElement.dataset.page = "avatar";
